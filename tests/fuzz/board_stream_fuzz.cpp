// The drawing board's stream over any bytes: loaded into a board, which is then painted.
#include "fuzz_support.h"

#include "board/u_KESTACanvas.h"
#include "platform/core/dispatcher.h"
#include "platform/scene/scene.h"

#include <exception>

using namespace lumi::board;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lumi_fuzz::startHeadlessGui();
    plat::core::Dispatcher::main().bindToCurrentThread();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::scene::Scene scene;
    scene.setSize(200, 150);
    TKESTACanvasSetup setup;
    setup.StartThreads = false;
    TKESTACanvas board(&scene, 200, 150, 40, 30, std::move(setup));
    board.SetParent(&scene.root());
    TMemoryStream stream;
    stream.Write(data, size);
    stream.SetPosition(0);
    try {
        board.LoadFromStream(stream);
    } catch (const std::exception&) {
        // A damaged stream is refused with an exception of its own; the board stays usable.
    }
    board.Snapshot();
    board.Undo();
    board.Redo();
    board.SetParent(nullptr);
    plat::core::Dispatcher::main().processPending();
    return 0;
}
