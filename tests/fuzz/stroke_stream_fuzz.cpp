// The transparent pen's stroke stream over any bytes: the records and the canvas replaying them.
#include "fuzz_support.h"

#include "overlay/u_ECanvasDefine.h"
#include "overlay/u_EDrawCanvas.h"
#include "platform/core/dispatcher.h"

#include <chrono>
#include <vector>

using namespace lumi::overlay;

namespace {
// One canvas and its stroke thread serve every input (made per input, they cost more than most
// inputs); each input starts on an emptied canvas.
TDrawCanvas* canvas = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lumi_fuzz::startHeadlessGui();
    plat::core::Dispatcher::main().bindToCurrentThread();
    static TDrawCanvas shared(320, 240, true);
    canvas = &shared;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + kDrawDataSize <= size; at += kDrawDataSize) {
        RDrawData d;
        TMsgData m;
        ReadDrawData(data + at, d);
        ReadMsgData(data + at, m);
    }
    // What the previous input left, drawn or still queued, and where its stroke stood: an input
    // draws the same on an emptied canvas as on a new one.
    canvas->EraserAll();
    canvas->DrawThread().Draw_Move(TRealPoint{});
    const std::vector<uint8_t> stream(data, data + size);
    if (canvas->LoadPBFFromStream(stream) > size)
        __builtin_trap();   // it used more bytes than it was given
    // Let the stroke thread draw what was read (its queue emptied), for a bounded time. The list
    // of read records stays: it is the canvas's log, not the thread's queue.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    plat::core::Dispatcher::main().pumpWhile(
        [&] { return !canvas->DrawThread().Completed() && std::chrono::steady_clock::now() < until; }, 1);
    return 0;
}
