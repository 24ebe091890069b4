// The update check against a version-list server that the test runs on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/u_update.h"
#include "local_http_server.h"
#include "program_folder.h"
#include "platform/core/process.h"
#include "platform/core/program_dir.h"
#include "platform/core/temp_dir.h"
#include "platform/sys/registry.h"

using plat::core::writeFile;

namespace {

// Runs real update checks against servers the test starts itself, with the whole local side in
// temporary places. A test first calls installed() to write the registry key and "version.ini",
// then starts a server with a chosen reply, then calls check(), which builds a TCustomUpdate for
// that server and returns its verdict. Notices of the check collect in messages, and the updater
// stays in owned so that its list can be read afterwards. Without installed() a check ends before
// any request is sent.
struct UpdateFixture : ::testing::Test {
    plat::core::TempDir home{"upd-home"};
    plat::core::TempDir install{"upd-install"};
    // Built from home, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string registry = home.file("registry.ini");
    std::vector<std::string> messages;
    const TEditionInfo& edition = EditionInfo(TEdition::AF13M);

    void SetUp() override
    {
        // Set before a test opens a registry key, so that the keys are written to the temporary
        // file.
        setenv("LUMI_REGISTRY_FILE", registry.c_str(), 1);
        // The <DESKTOP> placeholder is expanded from HOME, so it too leads into the temporary
        // folder.
        setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("LUMI_REGISTRY_FILE"); }

    // The installation: the store's PATH and setup version, and its "version.ini".
    void installed(const std::string& setupVersion, const std::string& versionIni = "[SETUP]\nSetup.exe=0.1\n")
    {
        auto key = plat::sys::RegistryKey::openWrite(edition.RegistryKey());
        ASSERT_TRUE(key.writeString("PATH", install.path()));
        // An empty version writes nothing, so a value from an earlier call in the same test stays.
        // A test that needs an empty version after another one has to write it itself.
        if (!setupVersion.empty()) {
            ASSERT_TRUE(key.writeString("Setup.exe", setupVersion));
        }
        ASSERT_TRUE(writeFile(install.file("version.ini"), versionIni));
    }

    // Each call replaces the updater of the call before, so a pointer received through keep is
    // valid only until the next check(). The messages are not cleared here: a test with several
    // checks either clears them or counts the sum.
    TUpdateResult check(const std::string& server, TCustomUpdate** keep = nullptr, uint32_t timeoutMs = 10000)
    {
        owned = std::make_unique<TCustomUpdate>(edition, server, [this](const std::string& m) { messages.push_back(m); });
        owned->TimeoutMs = timeoutMs;
        if (keep)
            *keep = owned.get();
        return owned->isUpdate();
    }
    std::unique_ptr<TCustomUpdate> owned;
};

TEST(UpdateVersions, ComparedAsNumbersFieldByField)
{
    // Fields compare as numbers, so 1.10 is above 1.9 and "010" (ten) is above 9. Missing fields
    // count as zero, which makes "2" equal to "2.0.0", yet an empty version is below "0". The
    // 20-digit fields do not fit into 64 bits; they must still compare as equal so that the second
    // field, 1 against 0, decides.
    struct Case { const char* a; const char* b; int sign; } cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.0", "2.0", 0}, {"2", "2.0.0", 0}, {"1.0.1", "1.0", 1},
        {"1.0", "", 1}, {"", "0", -1}, {"", "", 0}, {"010", "9", 1}, {"1.2b", "1.2a", 1},
        {"99999999999999999999.1", "99999999999999999999.0", 1},
    };
    for (const auto& c : cases) {
        const int r = CompareVersions(c.a, c.b);
        // Only the sign of the result is relied on: a result of 5 gives 1 - 0 = 1, one of -5 gives
        // 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(UpdateFixture, SetupVersionAgainstTheServer)
{
    struct Case { const char* local; const char* remote; TUpdateResult expected; } cases[] = {
        {"1.0", "1.1", urUpdate}, {"1.1", "1.1", urNone}, {"1.2", "1.1", urNone},
        {"1.9", "1.10", urUpdate}, {"1.10", "1.9", urNone}, {"", "0.1", urUpdate},
    };
    for (const auto& c : cases) {
        installed(c.local);
        // installed() skips an empty version, so the 1.10 of the row before would remain. Against
        // the remote 0.1 that would give urNone instead of the expected urUpdate.
        if (!*c.local)
            plat::sys::RegistryKey::openWrite(edition.RegistryKey()).writeString("Setup.exe", "");
        // An entry holds version, download address and output path, parted by bars. Only the
        // version matters to this comparison.
        LocalHttpsServer server(LocalHttpServer::Mode::Reply,
                               std::string("[SETUP]\nSetup.exe=") + c.remote + "|http://x/setup|<INSTDIR>/setup\n[FILES]\n");
        EXPECT_EQ(check(server.base()), c.expected) << c.local << " -> " << c.remote;
        EXPECT_TRUE(messages.empty());
        // The server is new in each round, so the count starts at zero and one request is the
        // whole traffic of one check.
        ASSERT_EQ(server.requests().size(), 1u);
        const std::string req = server.requests()[0];
        EXPECT_EQ(req.rfind("GET /Update_LumivueV3/lumivueUHD_13M_AF.php HTTP/1.1\r\n", 0), 0u) << req;
        EXPECT_NE(req.find("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0"),
                  std::string::npos);
    }
}

TEST_F(UpdateFixture, UnreadableOrMissingRepliesAreErrors)
{
    installed("1.0");
    // The body of the 404 row offers version 9, newer than the installed 1.0. Only its status can
    // turn that reply into an error.
    struct Case { const char* what; std::string body; int status; } cases[] = {
        {"empty reply", "", 200},
        {"no setup entry", "[FILES]\na.dll=9|x|<INSTDIR>/a.dll\n", 200},
        {"error page", "<html>oops</html>", 200},
        {"not found", "[SETUP]\nSetup.exe=9\n", 404},
    };
    for (const auto& c : cases) {
        messages.clear();
        LocalHttpsServer server(LocalHttpServer::Mode::Reply, c.body, c.status);
        EXPECT_EQ(check(server.base()), urError) << c.what;
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0], UpdateMsgNoReply);
    }
}

TEST_F(UpdateFixture, RefusedAndSilentServersEndInTime)
{
    installed("1.0");
    EXPECT_EQ(check("https://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort())), urError);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], UpdateMsgNoReply);

    LocalHttpsServer silent(LocalHttpServer::Mode::Silent);
    const auto t0 = std::chrono::steady_clock::now();
    // The wait is cut from the default 10000 ms to 300 ms. The limit of 5 s below lies between the
    // two, so a check that ignored TimeoutMs would fail here.
    EXPECT_EQ(check(silent.base(), nullptr, 300), urError);
    const auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(spent, std::chrono::seconds(5));   // bounded by the shortened timeout, not hanging
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(UpdateFixture, ReplyLargerThanTheLimitIsAnError)
{
    installed("1.0");
    // The reply has 20 + 4000 bytes against a limit of 1000. The newer version stands within the
    // first 1000 bytes, so cutting the reply off and reading the rest would wrongly report an
    // update.
    LocalHttpsServer server(LocalHttpServer::Mode::Reply, "[SETUP]\nSetup.exe=9\n" + std::string(4000, ';'));
    // Built by hand and not through check(), because MaxReplyBytes has to be set between the
    // construction and isUpdate().
    owned = std::make_unique<TCustomUpdate>(edition, server.base(), [this](const std::string& m) { messages.push_back(m); });
    owned->MaxReplyBytes = 1000;
    EXPECT_EQ(owned->isUpdate(), urError);
}

TEST_F(UpdateFixture, OnlyHttpsWithACheckedCertificate)
{
    installed("1.0");
    // Newer than the installed 1.0, so a connection that was wrongly accepted would show as
    // urUpdate.
    const std::string list = "[SETUP]\nSetup.exe=1.1\n";
    // plain http: refused before anything is sent, and told as such (not as no internet)
    LocalHttpServer plain(LocalHttpServer::Mode::Reply, list);
    EXPECT_EQ(check(plain.base()), urError);
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(messages, std::vector<std::string>{UpdateMsgNotSecure});
    messages.clear();
    // a certificate nobody trusts: the handshake fails, nothing is asked
    TestCertificate stranger;
    // The server below takes the certificate by address, so the certificate is declared first and
    // outlives it.
    ASSERT_TRUE(stranger.made());
    LocalHttpServer untrusted(LocalHttpServer::Mode::Reply, list, 200, &stranger);
    ASSERT_TRUE(untrusted.ready());
    EXPECT_EQ(check(untrusted.base()), urError);
    EXPECT_TRUE(untrusted.requests().empty());
    // the server sees the refused handshake a moment after the client gave up
    for (int i = 0; i < 200 && untrusted.failedHandshakes() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 200 times 10 ms, about 2 s. The count is a lower bound, so a
    // repeated attempt by the client does no harm.
    EXPECT_GE(untrusted.failedHandshakes(), 1);
    EXPECT_EQ(messages, std::vector<std::string>{UpdateMsgNoReply});
    // the trusted one answers
    LocalHttpsServer trusted(LocalHttpServer::Mode::Reply, list);
    // The same list now gives an update, which shows that the two errors above came from the
    // connections and not from the list.
    EXPECT_EQ(check(trusted.base()), urUpdate);
}

TEST_F(UpdateFixture, ARedirectIsFollowedOnlyToHttps)
{
    installed("1.0");
    const std::string list = "[SETUP]\nSetup.exe=1.1\n";
    LocalHttpServer plain(LocalHttpServer::Mode::Reply, list);
    LocalHttpsServer toPlain(LocalHttpServer::Mode::Reply, "", 302, "Location: " + plain.base() + "/list\r\n");
    EXPECT_EQ(check(toPlain.base()), urError);
    EXPECT_EQ(toPlain.requests().size(), 1u);
    // The target is judged before it is contacted: the first server was asked once, the plain one
    // not at all.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(messages, std::vector<std::string>{UpdateMsgNotSecure});

    LocalHttpsServer secure(LocalHttpServer::Mode::Reply, list);
    LocalHttpsServer toSecure(LocalHttpServer::Mode::Reply, "", 302, "Location: " + secure.base() + "/list\r\n");
    EXPECT_EQ(check(toSecure.base()), urUpdate);
    ASSERT_EQ(secure.requests().size(), 1u);
    // The path of the redirect replaces the edition's own request path.
    EXPECT_EQ(secure.requests()[0].rfind("GET /list HTTP/1.1\r\n", 0), 0u);
}

TEST_F(UpdateFixture, AReplyWithTooManyEntriesIsRefusedAndOneWithManyIsRead)
{
    // The setup version equals the one both servers offer, so the result hangs on the file entries
    // alone.
    installed("1.0", "[SETUP]\nSetup.exe=1.0\n");
    // a whole megabyte of distinct keys, within the size limit
    std::string flood = "[SETUP]\nSetup.exe=1.0\n[FILES]\n";
    // Entries of 5 to 10 bytes add up to about 111,000 keys before the text reaches 1,000,000
    // bytes.
    for (int i = 0; flood.size() < 1000 * 1000; ++i)
        flood += "f" + std::to_string(i) + "=1\n";
    LocalHttpsServer huge(LocalHttpServer::Mode::Reply, flood);
    EXPECT_EQ(check(huge.base()), urError);
    EXPECT_EQ(messages, std::vector<std::string>{UpdateMsgNoReply});

    std::string many = "[SETUP]\nSetup.exe=1.0\n[FILES]\n";
    for (int i = 0; i < 2000; ++i)
        many += "f" + std::to_string(i) + "=1|http://h/f|<INSTDIR>/f" + std::to_string(i) + "\n";
    LocalHttpsServer server(LocalHttpServer::Mode::Reply, many);
    TCustomUpdate* u = nullptr;
    EXPECT_EQ(check(server.base(), &u), urUpdate);
    // None of the files exists in the installation folder, so all 2000 entries are listed, in the
    // order of the reply.
    ASSERT_EQ(u->UpdateList().size(), 2000u);
    EXPECT_EQ(u->UpdateList()[1999]->UpdateInfo.Section, "f1999");
}

TEST_F(UpdateFixture, MissingLocalInformationSendsNoRequest)
{
    LocalHttpsServer server(LocalHttpServer::Mode::Reply, "[SETUP]\nSetup.exe=9\n");
    // installed() was not called, so the temporary registry has no key for the edition yet.
    EXPECT_EQ(check(server.base()), urError);   // no key at all
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], UpdateMsgNoLocalInfo);

    auto key = plat::sys::RegistryKey::openWrite(edition.RegistryKey());
    key.writeString("PATH", install.path());   // the key, but no "version.ini"
    EXPECT_EQ(check(server.base()), urError);
    EXPECT_EQ(messages.size(), 2u);
    // Counts both checks: neither the missing key nor the missing "version.ini" let a request out.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateFixture, FilesMissingOnDiskAreNewAndPresentOnesCompareVersions)
{
    installed("1.0", "[SETUP]\nSetup.exe=1.0\n[FILES]\nsame.dll=2.0\nold.dll=1.9\n");
    // The content is irrelevant; the file only has to exist for its version to be compared.
    ASSERT_TRUE(writeFile(install.file("same.dll"), "x"));
    ASSERT_TRUE(writeFile(install.file("old.dll"), "x"));
    LocalHttpsServer server(LocalHttpServer::Mode::Reply,
                           "[SETUP]\nSetup.exe=1.0\n[FILES]\n"
                           "same.dll=2.0|http://h/same|<INSTDIR>/same.dll\n"
                           "old.dll=1.10|http://h/old|<INSTDIR>\\old.dll\n"
                           "missing.dll=0.1|http://h/missing|<INSTDIR>/bin/missing.dll\n");
    TCustomUpdate* u = nullptr;
    EXPECT_EQ(check(server.base(), &u), urUpdate);
    // same.dll drops out with 2.0 on both sides. old.dll is listed because 1.10 is above 1.9, and
    // missing.dll because it is not on disk, however low its version.
    ASSERT_EQ(u->UpdateList().size(), 2u);
    EXPECT_EQ(u->UpdateList()[0]->UpdateInfo.Section, "old.dll");
    // The entry was written with a backslash behind <INSTDIR>; the expanded path has a slash.
    EXPECT_EQ(u->UpdateList()[0]->UpdateInfo.outputPath, install.path() + "/old.dll");
    EXPECT_EQ(u->UpdateList()[1]->UpdateInfo.Section, "missing.dll");
    EXPECT_EQ(u->UpdateList()[1]->UpdateInfo.DownPath, "http://h/missing");
}

TEST_F(UpdateFixture, PlaceholdersAreReplacedCaseSensitively)
{
    installed("1.0");
    TCustomUpdate u(edition, "https://127.0.0.1:1", nullptr);
    TUpdateInfo e;
    LocalHttpsServer server(LocalHttpServer::Mode::Reply, "[SETUP]\nSetup.exe=1.0\n");
    TCustomUpdate* run = nullptr;
    check(server.base(), &run);   // reads the installation folder
    EXPECT_EQ(run->ExpandPath("<INSTDIR>/bin/a.dll"), install.path() + "/bin/a.dll");
    // A placeholder in other letter case is left in the path as plain text.
    EXPECT_EQ(run->ExpandPath("<instdir>/a.dll"), "<instdir>/a.dll");
    EXPECT_EQ(run->ExpandPath("<DESKTOP>\\x"), home.path() + "/Desktop/x");
    // A value without bars is a version alone; the address and the output path stay empty.
    run->ParseUpdateInfo("k", "3.0", e);
    EXPECT_EQ(e.Ver, "3.0");
    EXPECT_EQ(e.DownPath, "");
    EXPECT_EQ(e.outputPath, "");
}

TEST(UpdateEditions, RequestPathsAndKeys)
{
    const char* paths[] = {"/Update_LumivueV3/lumivueUHD_8M_Tarsel.php", "/Update_LumivueV3/lumivueUHD_5M.php",
                           "/Update_LumivueV3/lumivueUHD_QX7.php", "/Update_LumivueV3/lumivueUHD_13M_AF.php",
                           "/Update_LumivueV3/lumivueUHD_8M.php", "/Update_LumivueV3/lumivueUHD_13M.php"};
    const char* keys[] = {"\\software\\Lumivue UHD 8M Tarsel", "\\software\\Lumivue UHD 5M", "\\software\\Lumivue UHD QX7",
                          "\\software\\Lumivue UHD 13M AF", "\\software\\Lumivue UHD 8M", "\\software\\Lumivue UHD 13M"};
    // Both arrays follow the order of Editions(), so an edition that is added or moved there has
    // to be added or moved in both.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Editions()[i].UpdatePath(), paths[i]);
        EXPECT_EQ(Editions()[i].RegistryKey(), keys[i]);
    }
}

// A program folder of the test's own, with or without the updater in it.
struct ProgramFolder : ScopedProgramFolder {
    explicit ProgramFolder(bool withUpdater) : ScopedProgramFolder("upd-prog")
    {
        if (withUpdater)
            writeFile(dir.file("Lumivue UHD Updater"), "#!/bin/sh\n");
    }
};

TEST(UpdateStart, UpdaterStartsByAbsolutePathOnlyAfterAReadableCheck)
{
    ProgramFolder program(true);
    plat::core::RecordingLauncher rec;
    plat::core::ScopedLauncher scoped(rec);
    int terminated = 0;
    auto terminate = [&] { ++terminated; };
    EXPECT_FALSE(StartUpdaterFor(urError, terminate));
    EXPECT_TRUE(rec.starts().empty());
    // With nothing to update the updater is still started, but the program goes on; only urUpdate
    // also calls terminate.
    EXPECT_TRUE(StartUpdaterFor(urNone, terminate));
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(StartUpdaterFor(urUpdate, terminate));
    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(rec.starts().size(), 2u);
    for (const auto& s : rec.starts()) {
        // The path is a single argument although the updater's name contains spaces.
        ASSERT_EQ(s.argv.size(), 1u);
        EXPECT_EQ(s.argv[0], program.dir.file("Lumivue UHD Updater"));
        EXPECT_EQ(s.argv[0][0], '/');
    }
}

TEST(UpdateStart, AMissingUpdaterIsToldAndTheProgramKeepsRunning)
{
    ProgramFolder program(false);
    plat::core::RecordingLauncher rec;
    plat::core::ScopedLauncher scoped(rec);
    int terminated = 0;
    std::vector<std::string> told;
    // These are the two results that start an updater when there is one. Even urUpdate must not
    // call terminate here, or the program would close with nothing to take over.
    for (TUpdateResult r : {urUpdate, urNone}) {
        EXPECT_FALSE(StartUpdaterFor(r, [&] { ++terminated; }, [&](const std::string& m) { told.push_back(m); }));
    }
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(rec.starts().empty());
    EXPECT_EQ(told, (std::vector<std::string>{UpdateMsgNoUpdater, UpdateMsgNoUpdater}));
}

TEST(UpdateServer, AddressFromTheProgramFolderWithHttpsDefault)
{
    ScopedProgramFolder program("upd-prog");
    EXPECT_EQ(UpdateServerAddress(), DefaultUpdateServer);
    EXPECT_EQ(std::string(DefaultUpdateServer).rfind("https://", 0), 0u);
    writeFile(program.dir.file("update.ini"), "[UPDATE]\nServer=http://10.0.0.5:8080/\n");
    // The trailing slash is removed, as the editions' request paths begin with one. A plain http
    // address is returned as written; refusing it is left to the check itself.
    EXPECT_EQ(UpdateServerAddress(), "http://10.0.0.5:8080");
}

} // namespace
