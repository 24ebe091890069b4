// The media player's engine over any file: opened, played for a moment and stopped.
#include "fuzz_support.h"

#include "platform/core/dispatcher.h"
#include "player/media_engine.h"

#include <chrono>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    lumi_fuzz::startHeadlessGui();
    plat::core::Dispatcher::main().bindToCurrentThread();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = lumi_fuzz::writeScratchFile("clip.mp4", data, size);
    auto engine = player::createMediaEngine();
    engine->loadLibraries(lumi_fuzz::scratchFolder());
    engine->setScreenSize(160, 120);
    bool ended = false;
    engine->onPlayState = [&](int state) { ended = state == player::psEnd || state == player::psStop; };
    if (engine->open(path)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
        plat::core::Dispatcher::main().pumpWhile(
            [&] { return !ended && std::chrono::steady_clock::now() < until; }, 2);
        engine->seek(0, false);
        engine->stop(true);
    }
    engine.reset();
    plat::core::Dispatcher::main().processPending();
    return 0;
}
