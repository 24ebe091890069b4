// The transparent pen's stroke stream over any bytes: the records and the canvas replaying them.
#include "fuzz_support.h"

#include "overlay/u_ECanvasDefine.h"
#include "overlay/u_EDrawCanvas.h"
#include "platform/core/dispatcher.h"

#include <vector>

using namespace lumi::overlay;

namespace {
// One canvas serves every input (made per input, it costs more than most inputs); each input
// starts on an emptied canvas.
TDrawCanvas* canvas = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lumi_fuzz::startHeadlessGui();
    plat::core::Dispatcher::main().bindToCurrentThread();
    static TDrawCanvas shared(320, 240, true);
    canvas = &shared;
    // Its stroke thread ends here: every step of an input then runs within the input, on this
    // thread. A thread left running asks for steps at its own moments, and a request still pending
    // when an input ends is memory the input did not give back, which the fuzzer answers with a
    // second run and a scan of the whole heap for leaks.
    TDrawThread& thread = shared.DrawThread();
    thread.Terminate();
    thread.WaitFor();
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
    // The steps the stroke thread would have the main thread run, run here at once until its queue
    // is empty: an input costs the drawing of its own records, not the hand-over between threads.
    TDrawThread& thread = canvas->DrawThread();
    while (!thread.Completed())
        thread.ProcessStep();
    plat::core::Dispatcher::main().processPending();
    // The records read go with the input: what an input leaves for the next one counts as a leak
    // candidate to the fuzzer, which then checks the whole heap after every input.
    canvas->ClearEvent();
    return 0;
}
