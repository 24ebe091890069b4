// Draws the splash picture "splash.png" of the main program. Usage: lumi_draw_splash OUTPUT_FILE
#include <cstdio>

#include "app/tools/doc_camera.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/application.h"

using namespace plat::gfx;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    plat::ui::Application app(argc, argv);
    // The text boxes take their right edge from w, the first two ending at 540 and the last at
    // 536, but their other edges are fixed numbers fitted to this size.
    const int w = 560, h = 320;
    Bitmap bmp(w, h, argb(255, 0xF4, 0xF6, 0xF9));
    Canvas& c = bmp.canvas();
    // A deep blue band with the product family's name, a lighter strip and the maker's line.
    c.setFillColor(lumi_tools::kDeepBlue);
    // The band ends where the six-pixel strip begins, which leaves the rows from 216 to 320 in the
    // light ground colour.
    c.fillRect(RectF{0, 0, float(w), 210});
    c.setFillColor(argb(255, 0x00, 0xA1, 0xE4));
    c.fillRect(RectF{0, 210, float(w), 216});
    // At scale 1 and no offset the camera ends at x = 154, clear of the texts that start at 215.
    lumi_tools::drawDocCamera(c, 0, 0, 1);

    Font big;
    big.family = "NanumSquare";
    big.size = 46;
    big.bold = true;
    c.setFont(big);
    c.setFillColor(argb(255, 0xFF, 0xFF, 0xFF));
    c.fillText(RectF{215, 60, float(w - 20), 120}, std::string_view("Lumivue UHD"));
    Font small = big;
    small.size = 20;
    small.bold = false;
    c.setFont(small);
    c.fillText(RectF{218, 120, float(w - 20), 160}, std::string_view("실물화상기 뷰어"));
    // Text is drawn in the fill colour, so white has to give way to grey before writing on the
    // light ground.
    c.setFillColor(argb(255, 0x5A, 0x64, 0x72));
    Font note = small;
    note.size = 14;
    c.setFont(note);
    c.fillText(RectF{24, 236, float(w - 24), 270}, std::string_view("카메라를 준비하고 있습니다..."));
    if (!bmp.saveToFile(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
