#include "fuzz_support.h"

#include <unistd.h>

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace lumi_fuzz {

const std::string& scratchFolder()
{
    // Kept for the whole process (never destroyed), so the exit handler can still remove it.
    static const std::string* folder = [] {
        // In memory where the system has such a folder: the readers under test finish their files
        // with fsync, which on a disk costs more than the input's whole handling.
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0;
        const std::string parent = shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string();
        auto* base = new std::string(parent + "/lumi-fuzz-XXXXXX");
        if (!mkdtemp(base->data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return base;
    }();
    return *folder;
}

std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        std::abort();
    return path;
}

void startHeadlessGui()
{
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

} // namespace lumi_fuzz
