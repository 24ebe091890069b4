// Host-system services: instance lock, per-user value store, power supply, INI text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/core/temp_dir.h"
#include "platform/sys/ini_text.h"
#include "platform/sys/instance_lock.h"
#include "platform/sys/power.h"
#include "platform/sys/registry.h"

using namespace plat::sys;
using plat::core::writeFile;

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstProcessEnds)
{
    plat::core::TempDir rt("rt");
    // The lock file's folder comes from this variable, so the test locks inside its own temporary
    // folder and not in the user's session.
    setenv("XDG_RUNTIME_DIR", rt.path().c_str(), 1);
    const std::string name = "Lumivue2013-07-14";
    EXPECT_EQ(instanceLockFile(name), rt.path() + "/Lumivue2013-07-14.lock");

    // A child takes the lock and holds it while it lives.
    int toParent[2];
    // The pipe orders the two processes: the parent tries the lock only after the child has
    // reported its own attempt, 'y' for acquired or 'n' for not.
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = acquireInstanceLock(name) == LockResult::Acquired;
        char c = ok ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        // The parent's refused attempt has to fall within these 300 ms. The child then leaves
        // through _exit, so it runs no destructors and the copy of the temporary folder object it
        // got from fork does not delete the folder under the parent.
        usleep(300 * 1000);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(acquireInstanceLock(name), LockResult::AlreadyHeld);
    int status = 0;
    // Waiting for the child's end makes sure its lock is gone before the next attempt.
    waitpid(child, &status, 0);
    EXPECT_EQ(acquireInstanceLock(name), LockResult::Acquired);   // dropped with its process
    // The lock does not nest: a second request is refused even in the process that already holds
    // it.
    EXPECT_EQ(acquireInstanceLock(name), LockResult::AlreadyHeld);
    close(toParent[0]);
    close(toParent[1]);
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(RegistryStore, KeysOpenForReadingOnlyWhenTheyExist)
{
    plat::core::TempDir home("reg");
    const std::string file = home.file("cfg/lumivue/registry.ini");
    setenv("LUMI_REGISTRY_FILE", file.c_str(), 1);
    EXPECT_FALSE(RegistryKey::openRead("\\software\\Lumivue UHD 5M"));
    EXPECT_FALSE(plat::core::fileExists(file));   // reading creates nothing
    auto w = RegistryKey::openWrite("\\software\\Lumivue UHD 5M");
    EXPECT_TRUE(w.writeString("PATH", "/opt/Lumivue UHD 5M"));
    // Key paths match without regard to case or a trailing backslash, and value names ignore case
    // too: "path" finds "PATH".
    auto r = RegistryKey::openRead("\\SOFTWARE\\lumivue uhd 5m\\");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->readString("path"), "/opt/Lumivue UHD 5M");
    // A missing value reads as an empty string, so only valueExists tells it from a stored empty
    // one.
    EXPECT_EQ(r->readString("Setup.exe"), "");
    EXPECT_FALSE(r->valueExists("Setup.exe"));
    unsetenv("LUMI_REGISTRY_FILE");

    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(registryFile(), home.path() + "/lumivue/registry.ini");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(PowerSupply, MainsStatusFromTheSupplyFolder)
{
    struct Supply { const char* name; const char* type; const char* online; };
    // One mains supply that is online is enough, as in the last case with 0 and 1. Batteries do
    // not count, and the newline after the digit is optional.
    struct Case { std::vector<Supply> supplies; AcLine expected; } cases[] = {
        {{}, AcLine::Unknown},
        {{{"BAT0", "Battery", nullptr}}, AcLine::Unknown},
        {{{"AC", "Mains", "1\n"}, {"BAT0", "Battery", nullptr}}, AcLine::Online},
        {{{"AC", "Mains", "0\n"}, {"BAT0", "Battery", nullptr}}, AcLine::Offline},
        {{{"AC", "Mains", "0"}, {"ADP1", "Mains", "1"}}, AcLine::Online},
    };
    for (const auto& c : cases) {
        plat::core::TempDir root("power");
        for (const auto& s : c.supplies) {
            plat::core::forceDirectories(root.file(s.name));
            writeFile(root.file(std::string(s.name) + "/type"), std::string(s.type) + "\n");
            // A null entry leaves the file out altogether, which is not the same as a file holding
            // 0.
            if (s.online)
                writeFile(root.file(std::string(s.name) + "/online"), s.online);
        }
        EXPECT_EQ(SysfsPower(root.path()).acLine(), c.expected);
    }
    EXPECT_EQ(SysfsPower("/nonexistent/power").acLine(), AcLine::Unknown);
}

TEST(IniTextReader, ExactNamesOrderAndDamagedInput)
{
    IniText ini;
    // The text starts with a UTF-8 byte order mark, which must not hide the first section. Spaces
    // around the name and the value are trimmed.
    ini.loadFromBytes("\xEF\xBB\xBF[SETUP]\r\nSetup.exe = 1.2|a|b \r\n[FILES]\r\nb.dll=1\r\na.dll=2\r\nb.dll=3\r\n"
                      "garbage line\r\n=novalue\r\n[broken\r\n");
    EXPECT_EQ(ini.readString("SETUP", "Setup.exe", "-"), "1.2|a|b");
    // Unlike the registry store, section and key names here must match in case.
    EXPECT_EQ(ini.readString("setup", "Setup.exe", "-"), "-");
    EXPECT_EQ(ini.readString("SETUP", "setup.exe", "-"), "-");
    // The repeated b.dll keeps its first place and its first value, 1 and not 3. The lines without
    // a name or a closing bracket add no key.
    EXPECT_EQ(ini.readSection("FILES"), (std::vector<std::string>{"b.dll", "a.dll"}));
    EXPECT_EQ(ini.readString("FILES", "b.dll", "-"), "1");
    ini.writeString("SETUP", "Setup.exe", "9");
    EXPECT_EQ(ini.readString("SETUP", "Setup.exe", "-"), "9");
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once. Loading also replaces what was there, so FILES is gone.
    ini.loadFromBytes(std::string("\0\x01\xff[", 4));
    EXPECT_TRUE(ini.readSection("FILES").empty());
}

TEST(IniTextReader, EntriesUpToTheLimitLoadAndOneMoreRefusesTheText)
{
    // Builds distinct keys k0, k1 and so on. [B] is opened after every odd key, so A holds only k0
    // and k1 and B, reopened again and again, holds the rest.
    auto text = [](size_t keys) {
        std::string t = "[A]\n";
        for (size_t i = 0; i < keys; ++i)
            t += "k" + std::to_string(i) + "=" + std::to_string(i) + (i % 2 ? "\n[B]\n" : "\n");
        return t;
    };
    IniText ini;
    EXPECT_TRUE(ini.loadFromBytes(text(IniText::kMaxKeys) + "k2=again\n"));   // a repeated key is no new entry
    EXPECT_EQ(ini.readString("B", "k9999", "-"), "9999");
    EXPECT_EQ(ini.readString("A", "k0", "-"), "0");
    // B alone stays below the limit here, since two of the keys lie in A: the count runs over the
    // whole text. A refused text leaves the object empty, with neither the new entries nor those
    // loaded before.
    EXPECT_FALSE(ini.loadFromBytes(text(IniText::kMaxKeys + 1)));
    EXPECT_FALSE(ini.sectionExists("A"));
    EXPECT_EQ(ini.readString("A", "k0", "-"), "-");
}

TEST(IniTextReader, AFolderOrAPipeIsNoFile)
{
    plat::core::TempDir dir("initext");
    const std::string fifo = dir.file("pipe.ini");
    // Opening a pipe that has no writer would normally block the reader, so the loader has to turn
    // it down without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    IniText ini;
    // Filled beforehand so that a failed load can be seen to drop the earlier entries.
    ini.loadFromBytes("[A]\nk=1\n");
    for (const std::string& path : {dir.path(), fifo, dir.file("missing.ini")}) {
        EXPECT_FALSE(ini.loadFromFile(path)) << path;   // returns at once, no exception
        EXPECT_FALSE(ini.sectionExists("A")) << path;
    }
}
