// The media player's engine over any file: opened, sought with a wait (the picture at the target
// decoded), played for a moment, sought back without a wait and stopped. One engine serves every
// input, as one player serves every file a teacher opens.
#include "fuzz_support.h"

#include "platform/core/dispatcher.h"
#include "player/media_engine.h"

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {
player::Engine* engine = nullptr;
bool ended = false;
int64_t duration = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Sound goes to the disk output writing to nowhere without pause: the sound of an input plays
    // as fast as it is decoded, and closing the output never waits for a buffer's time.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    lumi_fuzz::startHeadlessGui();
    plat::core::Dispatcher::main().bindToCurrentThread();
    engine = player::createMediaEngine().release();   // kept to the end of the process
    engine->loadLibraries(lumi_fuzz::scratchFolder());
    engine->setScreenSize(160, 120);
    engine->onPlayState = [](int state) { ended = ended || state == player::psEnd || state == player::psStop; };
    engine->onFileOpen = [](int64_t d, int, int) { duration = d; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = lumi_fuzz::writeScratchFile("clip.mp4", data, size);
    ended = false;
    duration = 0;
    if (engine->open(path)) {
        // a jump into the middle that returns with its picture (half a second in when no length is known)
        engine->seek(duration > 0 ? duration / 2 : 500000, true);
        player::Picture shown;
        engine->currentPicture(shown);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        plat::core::Dispatcher::main().pumpWhile(
            [&] { return !ended && std::chrono::steady_clock::now() < until; }, 1);
        engine->seek(0, false);
        engine->stop(true);
    }
    plat::core::Dispatcher::main().processPending();
    return 0;
}
