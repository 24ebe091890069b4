// The update server's reply over any bytes, handled as the update check handles it: the version
// list read, every entry's fields split, its output path expanded, its version compared with the
// installed one, and the list of new files made.
#include "fuzz_support.h"

#include "app/u_update.h"
#include "platform/sys/http.h"
#include "platform/sys/registry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Answers every request with the input, as a complete reply.
struct ReplyClient : plat::sys::HttpClient {
    std::string body;
    plat::sys::HttpReply get(const plat::sys::HttpRequest&) override
    {
        plat::sys::HttpReply r;
        r.ok = true;
        r.status = 200;
        r.body = body;
        return r;
    }
};

ReplyClient* client = nullptr;
const TEditionInfo* edition = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // An installation in the scratch folder: the store's entry and its "version.ini", with one file
    // on disk so that the installed version of a listed file is read too.
    const std::string& home = lumi_fuzz::scratchFolder();
    setenv("HOME", home.c_str(), 1);
    setenv("LUMI_REGISTRY_FILE", (home + "/registry.ini").c_str(), 1);
    const std::string local = "[SETUP]\nSetup.exe=0.1\n[FILES]\nold.dll=1.0|bin/old.dll|<INSTDIR>\\old.dll\n";
    lumi_fuzz::writeScratchFile("version.ini", reinterpret_cast<const uint8_t*>(local.data()), local.size());
    lumi_fuzz::writeScratchFile("old.dll", reinterpret_cast<const uint8_t*>("x"), 1);
    edition = &EditionInfo(TEdition::AF13M);
    auto key = plat::sys::RegistryKey::openWrite(edition->RegistryKey());
    if (!key.writeString("PATH", home) || !key.writeString("Setup.exe", "1.0"))
        std::abort();
    client = new ReplyClient;
    static plat::sys::ScopedHttpClient installed(*client);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    client->body.assign(reinterpret_cast<const char*>(data), size);
    TCustomUpdate update(*edition, "https://update.invalid", nullptr);
    if (update.isUpdate() == urUpdate) {
        // what the updater would be given: every entry's fields
        for (const auto& item : update.UpdateList())
            if (item->UpdateInfo.Ver.empty())
                __builtin_trap();   // an entry without a version is never newer than the installed one
    }
    return 0;
}
