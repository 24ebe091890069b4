// Draws and writes the files that make the installed program part of the desktop: a menu entry
// for each edition, the tray's login entry, the icon in the theme's sizes (the splash picture's
// document camera) and the AppStream description.
// Usage: lumi_desktop_files OUTPUT_FOLDER VERSION DATE (DATE as YYYY-MM-DD)
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/tools/doc_camera.h"
#include "app/u_Edition.h"
#include "platform/core/file_write.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/application.h"

namespace {

// The menu entries name the picture by this word and main() saves the PNG files under it, so both
// sides must keep using this one constant or the desktop finds no icon.
const char* const kIconName = "lumivue";
// Names the tray's executable in its login entry and in the binaries listed by metainfo(), and
// also the .desktop file itself.
const char* const kTrayExe = "lumivue-tray";
// Serves as the id inside the AppStream description and as the stem of its file name; the two are
// expected to agree.
const char* const kComponentId = "invalid.lumivue.viewer";
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A folder that cannot be created is not reported here on its own: the write that follows then
// fails and prints the file's path. The false result lets main() carry on with the remaining files
// and still end with an error code.
bool write(const std::filesystem::path& file, const std::string& text)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!plat::core::replaceFileContent(file.string(), text)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

// main() saves this text as ExeName plus ".desktop", the same id that metainfo() lists as a
// launchable, so the software catalogue can tie the two together. TryExec makes the desktop ignore
// the entry when the executable is not installed.
std::string editionEntry(const TEditionInfo& e)
{
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=") + e.ProductName + "\n"
           "GenericName=Document Camera Viewer\n"
           "GenericName[ko]=실물화상기 뷰어\n"
           "Comment=Show, capture and record the picture of a USB document camera\n"
           "Comment[ko]=USB 실물화상기의 화면을 보고 캡처하고 녹화합니다\n"
           "Exec=" + e.ExeName + "\n"
           "TryExec=" + e.ExeName + "\n"
           "Icon=" + kIconName + "\n"
           "Terminal=false\n"
           "Categories=Education;AudioVideo;Video;\n"
           "Keywords=document camera;visualiser;visualizer;camera;실물화상기;\n"
           "StartupWMClass=" + e.ExeName + "\n";
}

// NoDisplay keeps the entry out of the menus, since it is meant to run at login and not to be
// picked by hand.
std::string trayAutostartEntry()
{
    return std::string("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=LumivueTray\n"
                       "Comment=Starts Lumivue UHD 13M AF with F11\n"
                       "Comment[ko]=F11 키로 Lumivue UHD 13M AF를 켜고 끕니다\n"
                       "Exec=") + kTrayExe + "\n"
           "TryExec=" + kTrayExe + "\n"
           "Icon=" + kIconName + "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// The version and date go into XML attributes exactly as given on the command line, so they must
// hold no quote, ampersand or angle bracket.
std::string metainfo(const std::string& version, const std::string& date)
{
    std::string launchables;
    for (const TEditionInfo& e : Editions())
        launchables += std::string("  <launchable type=\"desktop-id\">") + e.ExeName + ".desktop</launchable>\n";
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<component type=\"desktop-application\">\n"
                       "  <id>") + kComponentId + "</id>\n"
           "  <metadata_license>FSFAP</metadata_license>\n"
           "  <project_license>LicenseRef-proprietary</project_license>\n"
           "  <name>Lumivue UHD</name>\n"
           "  <summary>Document camera viewer for classrooms</summary>\n"
           "  <summary xml:lang=\"ko\">교실용 실물화상기 뷰어</summary>\n"
           "  <developer_name>Lumivue</developer_name>\n"
           "  <description>\n"
           "    <p>Lumivue UHD shows the live picture of a USB document camera (a classroom visualiser) with\n"
           "    focus, zoom, pan, flips and effects, captures stills and records the camera and the screen.</p>\n"
           "    <p>It has a drawing board, screen tools (a transparent pen, a spotlight and a blind), a panel that\n"
           "    compares the live picture with a picture or a web page, and a media player. Its windows speak\n"
           "    Korean. Six editions, one for each camera model, each have their own menu entry; a tray\n"
           "    launcher starts the 13-megapixel autofocus edition with F11.</p>\n"
           "  </description>\n" +
           launchables +
           "  <categories>\n"
           "    <category>Education</category>\n"
           "    <category>AudioVideo</category>\n"
           "  </categories>\n"
           "  <provides>\n" +
           [] {
               // A lambda called on the spot, so that the loop over the editions can stand in the
               // middle of one long concatenation. The tray is added by hand because it has no row
               // in Editions().
               std::string b;
               for (const TEditionInfo& e : Editions())
                   b += std::string("    <binary>") + e.ExeName + "</binary>\n";
               return b + "    <binary>" + kTrayExe + "</binary>\n";
           }() +
           "  </provides>\n"
           "  <content_rating type=\"oars-1.1\"/>\n"
           "  <releases>\n"
           "    <release version=\"" + version + "\" date=\"" + date + "\"/>\n"
           "  </releases>\n"
           "</component>\n";
}

// The splash's document camera on a rounded square of its deep blue.
plat::gfx::Bitmap icon(int n)
{
    using namespace plat::gfx;
    Bitmap bmp(n, n, kTransparent);
    Canvas& c = bmp.canvas();
    // The rounding grows with the icon: about 2.9 pixels at size 16 and about 46 at size 256.
    const float corner = n * 0.18f;
    c.setFillColor(lumi_tools::kDeepBlue);
    c.fillRect(RectF{0, 0, float(n), float(n)}, corner, corner, CornersAll);
    // The camera's box is 114 by 120; it takes three quarters of the height, centred.
    const float scale = n * 0.75f / 120;
    // (97, 110) is the middle of the camera's box, so this offset puts it on the icon's middle. At
    // n = 256 the scale is 1.6 and the offset (-27.2, -48): the box then runs from 36.8 to 219.2
    // across and from 32 to 224 down.
    lumi_tools::drawDocCamera(c, n / 2.0f - 97 * scale, n / 2.0f - 110 * scale, scale);
    return bmp;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER VERSION DATE\n", argv[0]);
        return 2;
    }
    plat::ui::Application app(argc, argv);
    const std::filesystem::path out = argv[1];
    bool ok = true;
    // write() stands to the left of "&& ok" on purpose: the other way round, the first failure
    // would short-circuit the calls after it and leave those files unwritten.
    for (const TEditionInfo& e : Editions())
        ok = write(out / "applications" / (std::string(e.ExeName) + ".desktop"), editionEntry(e)) && ok;
    ok = write(out / "lumivue" / "autostart" / (std::string(kTrayExe) + ".desktop"), trayAutostartEntry()) && ok;
    ok = write(out / "metainfo" / (std::string(kComponentId) + ".metainfo.xml"), metainfo(argv[2], argv[3])) && ok;
    for (int n : kIconSizes) {
        const std::filesystem::path file =
            out / "icons" / "hicolor" / (std::to_string(n) + "x" + std::to_string(n)) / "apps" / (std::string(kIconName) + ".png");
        std::error_code ec;
        // The error code overload keeps a failure from throwing; saveToFile then reports it, and
        // the loop goes on to the next size.
        std::filesystem::create_directories(file.parent_path(), ec);
        if (!icon(n).saveToFile(file.string())) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            ok = false;
        }
    }
    // 1 means at least one file is missing from the output although the rest were tried; 2 is kept
    // for wrong usage.
    return ok ? 0 : 1;
}
