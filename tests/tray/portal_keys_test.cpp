// F11 through the desktop's global shortcuts portal, as a Wayland desktop gives it: a private
// message bus with a stand-in portal written here (sessions, the binding of the shortcut, its
// Activated and Deactivated signals). The tray starts and closes the main program through it; a
// portal that refuses, fails or is absent leaves the key to the X11 keys, told once as before.
// Skipped where the message bus daemon is not installed.
#include "tray_fixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/scoped_env.h"

extern char** environ;

using namespace tray;
using tray::testing::TrayFixture;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
using ShortcutList = QList<std::pair<QString, QVariantMap>>;

bool pumpUntil(const std::function<bool()>& done, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The portal as this test sets it: what it offers and what it answers.
class StubPortal : public QDBusVirtualObject {
public:
    uint version = 2;            // 0: no global shortcuts on this portal
    uint sessionAnswer = 0;      // Response code of CreateSession
    uint bindAnswer = 0;         // Response code of BindShortcuts
    bool bindsTheShortcut = true;

    QString session;             // the session made last
    QStringList closed;          // sessions the client closed
    ShortcutList asked;          // the shortcuts the client asked to bind

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        const QList<QVariant> args = m.arguments();
        if (m.member() == QLatin1String("Get")) {
            if (version == 0 || args.value(0).toString() != kShortcuts)
                bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), "none"));
            else
                bus.send(m.createReply(QVariant::fromValue(QDBusVariant(version))));
            return true;
        }
        if (m.member() == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            session = kPath + "/session/" + sender(m) + "/" + options.value("session_handle_token").toString();
            // The answer before the call returns, as a portal may send it.
            respond(bus, m, options, sessionAnswer, {{"session_handle", session}});
            return true;
        }
        if (m.member() == QLatin1String("BindShortcuts")) {
            asked = qdbus_cast<ShortcutList>(args.value(1));
            ShortcutList bound;
            if (bindsTheShortcut)
                for (const auto& [id, props] : asked)
                    bound.append({id, QVariantMap{{"description", props.value("description")},
                                                  {"trigger_description", QStringLiteral("F11")}}});
            respond(bus, m, qdbus_cast<QVariantMap>(args.value(3)), bindAnswer,
                    {{"shortcuts", QVariant::fromValue(bound)}});
            return true;
        }
        if (m.member() == QLatin1String("Close")) {
            closed.append(m.path());
            if (m.isReplyRequired())
                bus.send(m.createReply());
            return true;
        }
        return false;
    }

    // The shortcut goes down (Activated) or up (Deactivated).
    void key(QDBusConnection& bus, const QString& id, bool down)
    {
        QDBusMessage s = QDBusMessage::createSignal(kPath, kShortcuts, down ? "Activated" : "Deactivated");
        s << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        bus.send(s);
    }

    // The desktop ends the session of its own accord.
    void closeSession(QDBusConnection& bus)
    {
        QDBusMessage s = QDBusMessage::createSignal(session, "org.freedesktop.portal.Session", "Closed");
        s << QVariantMap();
        bus.send(s);
    }

private:
    static QString sender(const QDBusMessage& m) { return m.service().mid(1).replace('.', '_'); }

    static void respond(const QDBusConnection& bus, const QDBusMessage& m, const QVariantMap& options, uint code,
                        const QVariantMap& results)
    {
        const QString request = kPath + "/request/" + sender(m) + "/" + options.value("handle_token").toString();
        QDBusMessage r = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        r << code << results;
        bus.send(r);
        bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    }
};

// A private message bus for this test program, with no services of its own.
class PrivateBus {
public:
    PrivateBus()
    {
        config = dir.file("bus.conf");
        plat::core::writeFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                      "<busconfig><type>session</type><listen>unix:dir=" + dir.path() + "</listen>"
                                      "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                      "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::string fd = "--print-address=" + std::to_string(fds[1]);
        std::string conf = "--config-file=" + config;
        char a0[] = "dbus-daemon", a3[] = "--nofork", a4[] = "--nopidfile";
        char* argv[] = {a0, conf.data(), fd.data(), a3, a4, nullptr};
        if (posix_spawnp(&pid, "dbus-daemon", nullptr, nullptr, argv, environ) != 0)
            pid = -1;
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(fds[0]);
    }
    ~PrivateBus()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    plat::core::TempDir dir{"bus"};
    std::string config;
    std::string address;
    pid_t pid = -1;
};

class PortalKeys : public TrayFixture {
protected:
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        if (bus->address.empty())
            GTEST_SKIP() << "no message bus daemon";
        qDBusRegisterMetaType<std::pair<QString, QVariantMap>>();
        qDBusRegisterMetaType<ShortcutList>();
        portalBus = QDBusConnection::connectToBus(QString::fromStdString(bus->address), "stub-portal");
        ASSERT_TRUE(portalBus.isConnected());
    }

    void TearDown() override
    {
        form.reset();
        portalKeys.reset();
        if (portalBus.isConnected()) {
            portalBus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
            portalBus.unregisterService(kService);
        }
        QDBusConnection::disconnectFromBus("stub-portal");
    }

    void offerPortal()
    {
        ASSERT_TRUE(portalBus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(portalBus.registerService(kService));
    }

    // The tray over the portal's keys, with the fake keys (standing for X11) as their fallback.
    void createOnPortal()
    {
        auto fallback = std::make_unique<plat::sys::FakeGlobalKeys>();
        x11 = fallback.get();
        x11->registerResult = fallbackAnswer;
        portalKeys = plat::sys::makePortalGlobalKeys(bus->address, std::move(fallback));
        portalServices = std::make_unique<TTrayServices>(
            TTrayServices{*portalKeys, processes, windows, devices, hardware, icon, {}, dir.path(), false});
        form = std::make_unique<TMainForm>(*portalServices, info);
    }

    void key(bool down) { portal.key(portalBus, QString::fromLatin1(HotKeyName), down); }

    static PrivateBus* bus;
    QDBusConnection portalBus{QString()};
    StubPortal portal;
    plat::sys::HotKeyResult fallbackAnswer = plat::sys::HotKeyResult::Unavailable;
    plat::sys::FakeGlobalKeys* x11 = nullptr;
    std::unique_ptr<plat::sys::GlobalKeys> portalKeys;
    std::unique_ptr<TTrayServices> portalServices;
};

PrivateBus* PortalKeys::bus = nullptr;

TEST_F(PortalKeys, F11BoundThroughThePortalStartsTheMainProgramAndAHoldClosesIt)
{
    offerPortal();
    createOnPortal();
    EXPECT_FALSE(form->HotKeyInstalled());   // the desktop is asked
    ASSERT_TRUE(pumpUntil([&] { return form->HotKeyInstalled(); }));
    ASSERT_EQ(portal.asked.size(), 1);
    EXPECT_EQ(portal.asked[0].first, QString::fromLatin1(HotKeyName));
    EXPECT_EQ(portal.asked[0].second.value("description").toString(), QString::fromUtf8(HotKeyDescription));
    EXPECT_EQ(portal.asked[0].second.value("preferred_trigger").toString(), "F11");
    EXPECT_FALSE(x11->isRegistered(HotKeyF11));
    EXPECT_TRUE(form->TimerThread()->KeyPressesWake);

    // A press of F11 anywhere on the desktop starts the main program.
    key(true);
    ASSERT_TRUE(pumpUntil([&] { return starts() == 1; }));
    key(false);
    ASSERT_TRUE(pumpUntil([&] { return portalKeys->asyncKeyState(HotKeyF11) == 0; }));

    // It runs: the thread arms once F11 is up, and F11 held for two seconds closes it once.
    mainRuns(4242);
    windows.addWindow(0x500001, 4242);
    poll(20);
    ASSERT_TRUE(form->TimerThread()->Armed());
    key(true);
    ASSERT_TRUE(pumpUntil([&] {
        form->TimerThread()->Poll();
        return form->TimerThread()->IsDown.load();
    }));
    poll(1900);
    EXPECT_EQ(closes(), 0u);
    poll(200);
    EXPECT_EQ(closes(), 1u);
    poll(3000);
    EXPECT_EQ(closes(), 1u);
    EXPECT_EQ(starts(), 1u);   // the press that closes starts nothing
    key(false);
    EXPECT_TRUE(dialogs.log().empty());
    EXPECT_TRUE(icon.balloons.empty());

    // At the end the session is closed.
    const QString session = portal.session;
    form.reset();
    EXPECT_TRUE(pumpUntil([&] { return portal.closed.contains(session); }));
}

TEST_F(PortalKeys, ASessionTheDesktopEndsLeavesF11ToX11ToldOnce)
{
    offerPortal();
    createOnPortal();
    ASSERT_TRUE(pumpUntil([&] { return form->HotKeyInstalled(); }));
    portal.closeSession(portalBus);
    ASSERT_TRUE(pumpUntil([&] { return !form->HotKeyInstalled(); }));
    EXPECT_EQ(x11->description(HotKeyName), HotKeyDescription);
    ASSERT_EQ(icon.balloons.size(), 1u);
    EXPECT_EQ(icon.balloons[0].text, HotKeyUnavailableMessage);
    // The ended session's signals are not heard any more.
    key(true);
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(starts(), 0u);
    EXPECT_TRUE(portal.closed.isEmpty());
}

TEST_F(PortalKeys, APortalThatRefusesFailsOrIsAbsentLeavesF11ToX11ToldOnce)
{
    struct Case {
        const char* what;
        bool offered;
        uint version, sessionAnswer, bindAnswer;
        bool binds;
        bool sessionClosed;
    };
    const Case cases[] = {
        {"no portal", false, 2, 0, 0, true, false},
        {"a portal without global shortcuts", true, 0, 0, 0, true, false},
        {"no session", true, 2, 2, 0, true, false},
        {"the user refuses", true, 2, 0, 1, true, true},
        {"the shortcut left out", true, 2, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (plat::sys::HotKeyResult x11Answer : {plat::sys::HotKeyResult::Unavailable, plat::sys::HotKeyResult::Registered}) {
            portal.version = c.version;
            portal.sessionAnswer = c.sessionAnswer;
            portal.bindAnswer = c.bindAnswer;
            portal.bindsTheShortcut = c.binds;
            portal.session.clear();
            portal.closed.clear();
            if (c.offered)
                offerPortal();
            const size_t balloons = icon.balloons.size(), started = starts();
            fallbackAnswer = x11Answer;
            createOnPortal();
            ASSERT_TRUE(pumpUntil([&] { return !x11->description(HotKeyName).empty(); }));
            EXPECT_EQ(x11->description(HotKeyName), HotKeyDescription);
            if (x11Answer == plat::sys::HotKeyResult::Unavailable) {
                // The told notice with the toggle command, once, and nothing more later.
                EXPECT_FALSE(form->HotKeyInstalled());
                pumpUntil([] { return false; }, 200);
                ASSERT_EQ(icon.balloons.size() - balloons, 1u);
                EXPECT_EQ(icon.balloons.back().text, HotKeyUnavailableMessage);
            } else {
                // The X11 key (XWayland) hears F11 as before.
                EXPECT_TRUE(form->HotKeyInstalled());
                EXPECT_EQ(icon.balloons.size(), balloons);
                x11->press(HotKeyF11);
                EXPECT_EQ(starts(), started + 1);
                x11->release(HotKeyF11);
            }
            EXPECT_TRUE(dialogs.log().empty());
            if (c.sessionClosed)
                EXPECT_TRUE(pumpUntil([&] { return portal.closed.contains(portal.session); }));
            else
                EXPECT_TRUE(portal.closed.isEmpty());
            form.reset();
            portalKeys.reset();
            portalBus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
            portalBus.unregisterService(kService);
        }
    }
}

TEST_F(PortalKeys, AnX11DesktopKeepsItsOwnKeysAndAWaylandOneAsksThePortal)
{
    // No display at all: the X11 keys answer at once; in a Wayland session the portal is asked
    // first (here: none on the session bus), and the X11 keys answer after.
    test_support::ScopedEnv display("DISPLAY", nullptr);
    test_support::ScopedEnv sessionBus("DBUS_SESSION_BUS_ADDRESS", bus->address);
    {
        test_support::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        auto keys = plat::sys::makeDesktopGlobalKeys();
        EXPECT_EQ(keys->registerHotKey(HotKeyName, HotKeyF11, HotKeyDescription), plat::sys::HotKeyResult::Unavailable);
    }
    test_support::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-lumivue-test");
    auto keys = plat::sys::makeDesktopGlobalKeys();
    std::vector<plat::sys::HotKeyResult> answers;
    keys->onHotKeySettled = [&](const std::string&, plat::sys::HotKeyResult r) { answers.push_back(r); };
    EXPECT_EQ(keys->registerHotKey(HotKeyName, HotKeyF11, HotKeyDescription), plat::sys::HotKeyResult::Pending);
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<plat::sys::HotKeyResult>{plat::sys::HotKeyResult::Unavailable});
}

} // namespace
