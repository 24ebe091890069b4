// The desktop's keys through the global shortcuts portal (org.freedesktop.portal.GlobalShortcuts
// on the session bus), as Wayland desktops offer them: each hot key gets a session of its own
// (CreateSession), binds its one shortcut there (BindShortcuts, which may ask the user), and then
// hears Activated (pressed) and Deactivated (let go). Every step answers through a Request
// object's Response signal, heard from the start (it may come before the call that makes the
// request returns), and matched by the request's path. A portal that is absent, has no
// global shortcuts, refuses or fails hands the key to the fallback (the X11 keys), and the portal is
// not asked again by this service.
#include "platform/sys/global_keys.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/log.h"

namespace plat::sys {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const char* const kReceiveSlot = SLOT(receive(QDBusMessage));

// The portal's own answer codes in Response: 0 granted, 1 refused by the user, 2 other.
constexpr uint kResponseGranted = 0;
// The signals heard: interface, member, path (empty: any).
const struct {
    QString interface, member, path;
} kSignals[] = {
    {kRequest, QStringLiteral("Response"), {}},
    {kSession, QStringLiteral("Closed"), {}},
    {kShortcuts, QStringLiteral("Activated"), kPath},
    {kShortcuts, QStringLiteral("Deactivated"), kPath},
};
// How long the portal has to open a session (no user is asked for that).
constexpr int kSessionTimeoutMs = 30000;
// How long the end waits for the bus to take the last messages.
constexpr int kFlushTimeoutMs = 2000;

// a(sa{sv}): shortcut id and its properties.
using ShortcutList = QList<std::pair<QString, QVariantMap>>;

QString triggerOf(int virtualKey)
{
    if (virtualKey >= kVirtualKeyF1 && virtualKey <= kVirtualKeyF24)
        return QStringLiteral("F%1").arg(virtualKey - kVirtualKeyF1 + 1);
    return {};
}

std::string text(const QString& s) { return s.toStdString(); }

} // namespace

// Hears the portal's signals (QtDBus delivers them to a slot).
class PortalSignalReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(const QDBusMessage&)> handler;

public Q_SLOTS:
    void receive(const QDBusMessage& message)
    {
        if (handler)
            handler(message);
    }
};

namespace {

class PortalGlobalKeys final : public GlobalKeys {
public:
    PortalGlobalKeys(QDBusConnection connection, std::unique_ptr<GlobalKeys> fallbackKeys)
        : bus(std::move(connection)), fallback(std::move(fallbackKeys))
    {
        qDBusRegisterMetaType<std::pair<QString, QVariantMap>>();
        qDBusRegisterMetaType<ShortcutList>();
        fallback->onHotKey = [this](int key) {
            if (onHotKey)
                onHotKey(key);
        };
        fallback->onHotKeySettled = [this](const std::string& name, HotKeyResult r) {
            if (onHotKeySettled)
                onHotKeySettled(name, r);
        };
        receiver.handler = [this](const QDBusMessage& m) { received(m); };
        usable = bus.isConnected() && QCoreApplication::instance();
        if (!usable) {
            core::debugLog("Global shortcuts portal: no session bus");
            return;
        }
        // The portal's signals, heard from the start: a Response may come before the call that
        // makes its request returns. Only the portal's own are heard; each is matched by its path.
        for (const auto& [interface, member, path] : kSignals)
            bus.connect(kService, path, interface, member, &receiver, kReceiveSlot);
    }

    ~PortalGlobalKeys() override
    {
        receiver.handler = nullptr;
        for (auto& [name, b] : bindings)
            endSession(b);
        bindings.clear();
        if (!usable)
            return;
        for (const auto& [interface, member, path] : kSignals)
            bus.disconnect(kService, path, interface, member, &receiver, kReceiveSlot);
        // The messages sent go out before the program may end: the bus answers a question of its
        // own only after it has read everything sent before it (bounded, the bus asks nobody).
        if (closedSessions)
            bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                     QDBus::Block, kFlushTimeoutMs);
    }

    HotKeyResult registerHotKey(const std::string& name, int virtualKey, const std::string& description) override
    {
        unregisterHotKey(name);
        const QString trigger = triggerOf(virtualKey);
        if (!usable || portalGivenUp || trigger.isEmpty())
            return fallback->registerHotKey(name, virtualKey, description);
        Binding& b = bindings[name];
        b.name = name;
        b.virtualKey = virtualKey;
        b.description = description;
        b.trigger = trigger;
        b.serial = ++serials;
        askVersion(name, b.serial);
        return HotKeyResult::Pending;
    }

    void unregisterHotKey(const std::string& name) override
    {
        // The fallback may hold it (given to it at once, or after the portal's refusal).
        fallback->unregisterHotKey(name);
        auto it = bindings.find(name);
        if (it == bindings.end())
            return;
        endSession(it->second);
        bindings.erase(it);
        updateKeyState();
    }

    uint16_t asyncKeyState(int virtualKey) override
    {
        {
            std::lock_guard lk(stateMutex);
            auto it = portalKeys.find(virtualKey);
            if (it != portalKeys.end()) {
                KeyState& s = it->second;
                const uint16_t v = (s.down ? kKeyStateDown : 0) | (s.pressed ? kKeyStatePressed : 0);
                s.pressed = false;
                return v;
            }
        }
        return fallback->asyncKeyState(virtualKey);
    }

private:
    enum class Stage { Version, Session, Bind, Bound, Fallback };
    struct Binding {
        std::string name;
        int virtualKey = 0;
        std::string description;
        QString trigger;
        uint64_t serial = 0;
        Stage stage = Stage::Version;
        QString requestPath;    // the Request whose Response is awaited
        QString sessionPath;
    };
    struct KeyState {
        bool down = false;
        bool pressed = false;
    };

    Binding* find(const std::string& name, uint64_t serial)
    {
        auto it = bindings.find(name);
        return it != bindings.end() && it->second.serial == serial ? &it->second : nullptr;
    }

    // An asynchronous call whose answer goes to done, unless this service or the binding is gone
    // by then.
    void call(const QDBusMessage& m, const std::string& name, uint64_t serial,
              std::function<void(Binding&, const QDBusMessage&)> done)
    {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m), &context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                         [this, name, serial, done = std::move(done)](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             if (Binding* b = find(name, serial))
                                 done(*b, w->reply());
                         });
    }

    void askVersion(const std::string& name, uint64_t serial)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
        m << kShortcuts << QStringLiteral("version");
        call(m, name, serial, [this](Binding& b, const QDBusMessage& reply) {
            uint version = 0;
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                version = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
            if (version < 1) {
                core::debugLog("Global shortcuts portal: not offered (" + text(reply.errorMessage()) + ")");
                portalGivenUp = true;
                fallBack(b);
                return;
            }
            createSession(b);
        });
    }

    QString requestPathFor(const QString& token) const
    {
        QString sender = bus.baseService();
        if (sender.startsWith(QLatin1Char(':')))
            sender.remove(0, 1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    }

    QString nextToken() { return QStringLiteral("lumivue%1").arg(++tokens); }

    // The call that made the request at path asked answered with the request's path: an older
    // portal may choose another one than the token asks for, and the wait follows it. Nothing
    // when the request's Response came first (the binding went on).
    void requestMade(Binding& b, const QString& asked, const QDBusMessage& reply)
    {
        if (b.requestPath != asked)
            return;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            core::debugLog("Global shortcuts portal: call failed (" + text(reply.errorMessage()) + ")");
            fail(b);
            return;
        }
        const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
        if (!path.isEmpty())
            b.requestPath = path;
    }

    void createSession(Binding& b)
    {
        b.stage = Stage::Session;
        const QString token = nextToken();
        b.requestPath = requestPathFor(token);
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("CreateSession"));
        m << QVariantMap{{QStringLiteral("handle_token"), token},
                         {QStringLiteral("session_handle_token"), QStringLiteral("lumivue_session%1").arg(tokens)}};
        call(m, b.name, b.serial,
             [this, asked = b.requestPath](Binding& b, const QDBusMessage& reply) { requestMade(b, asked, reply); });
        // No user is asked to open a session: a portal that never answers is a failed one.
        QTimer::singleShot(kSessionTimeoutMs, &context, [this, name = b.name, serial = b.serial] {
            Binding* b = find(name, serial);
            if (b && b->stage == Stage::Session) {
                core::debugLog("Global shortcuts portal: no session");
                fail(*b);
            }
        });
    }

    void bindShortcut(Binding& b)
    {
        b.stage = Stage::Bind;
        const QString token = nextToken();
        b.requestPath = requestPathFor(token);
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("BindShortcuts"));
        const ShortcutList shortcuts{{QString::fromStdString(b.name),
                                      QVariantMap{{QStringLiteral("description"), QString::fromStdString(b.description)},
                                                  {QStringLiteral("preferred_trigger"), b.trigger}}}};
        m << QVariant::fromValue(QDBusObjectPath(b.sessionPath)) << QVariant::fromValue(shortcuts) << QString()
          << QVariantMap{{QStringLiteral("handle_token"), token}};
        call(m, b.name, b.serial,
             [this, asked = b.requestPath](Binding& b, const QDBusMessage& reply) { requestMade(b, asked, reply); });
    }

    void received(const QDBusMessage& m)
    {
        const QList<QVariant> args = m.arguments();
        if (m.interface() == kRequest && m.member() == QLatin1String("Response") && args.size() >= 2) {
            for (auto& [name, b] : bindings)
                if (!b.requestPath.isEmpty() && b.requestPath == m.path()) {
                    responded(b, args[0].toUInt(), qdbus_cast<QVariantMap>(args[1]));
                    return;
                }
            return;
        }
        if (m.interface() == kSession && m.member() == QLatin1String("Closed")) {
            for (auto& [name, b] : bindings)
                if (b.stage == Stage::Bound && b.sessionPath == m.path()) {
                    core::debugLog("Global shortcuts portal: the desktop closed the session of " + name);
                    b.sessionPath.clear();   // already closed
                    fail(b);
                    return;
                }
            return;
        }
        if (m.interface() != kShortcuts || args.size() < 2)
            return;
        const bool activated = m.member() == QLatin1String("Activated");
        if (!activated && m.member() != QLatin1String("Deactivated"))
            return;
        const QString session = args[0].value<QDBusObjectPath>().path();
        const std::string id = args[1].toString().toStdString();
        auto it = bindings.find(id);
        if (it == bindings.end() || it->second.stage != Stage::Bound || it->second.sessionPath != session)
            return;
        const int key = it->second.virtualKey;
        {
            std::lock_guard lk(stateMutex);
            KeyState& s = portalKeys[key];
            s.down = activated;
            s.pressed = s.pressed || activated;
        }
        if (activated && onHotKey)
            onHotKey(key);
    }

    void responded(Binding& b, uint code, const QVariantMap& results)
    {
        b.requestPath.clear();
        if (code != kResponseGranted) {
            core::debugLog("Global shortcuts portal: refused (" + std::to_string(code) + ") for " + b.name);
            fail(b);
            return;
        }
        if (b.stage == Stage::Session) {
            // The handle is an object path, sent by the portal as a string (older ones: as a path).
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            b.sessionPath = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                                : handle.toString();
            if (b.sessionPath.isEmpty()) {
                fail(b);
                return;
            }
            bindShortcut(b);
            return;
        }
        if (b.stage != Stage::Bind)
            return;
        // The shortcuts bound: a subset of those asked for, which may leave this one out.
        if (results.contains(QStringLiteral("shortcuts"))) {
            bool bound = false;
            for (const auto& [id, props] : qdbus_cast<ShortcutList>(results.value(QStringLiteral("shortcuts"))))
                bound = bound || id.toStdString() == b.name;
            if (!bound) {
                core::debugLog("Global shortcuts portal: " + b.name + " was not bound");
                fail(b);
                return;
            }
        }
        b.stage = Stage::Bound;
        updateKeyState();
        core::debugLog("Global shortcuts portal: " + b.name + " bound");
        if (onHotKeySettled)
            onHotKeySettled(b.name, HotKeyResult::Registered);
    }

    // The portal gives this key no more: the fallback takes it, and the portal is not asked again.
    void fail(Binding& b)
    {
        portalGivenUp = true;
        endSession(b);
        fallBack(b);
    }

    void fallBack(Binding& b)
    {
        b.stage = Stage::Fallback;
        updateKeyState();
        const std::string name = b.name;
        const HotKeyResult r = fallback->registerHotKey(name, b.virtualKey, b.description);
        if (r != HotKeyResult::Pending && onHotKeySettled)
            onHotKeySettled(name, r);
    }

    void endSession(Binding& b)
    {
        b.requestPath.clear();
        if (b.sessionPath.isEmpty())
            return;
        bus.send(QDBusMessage::createMethodCall(kService, b.sessionPath, kSession, QStringLiteral("Close")));
        core::debugLog("Global shortcuts portal: session of " + b.name + " closed");
        b.sessionPath.clear();
        closedSessions = true;
    }

    // The keys the polling thread reads from the portal: those of bound shortcuts, with the state
    // they had.
    void updateKeyState()
    {
        std::lock_guard lk(stateMutex);
        std::map<int, KeyState> keys;
        for (const auto& [name, b] : bindings)
            if (b.stage == Stage::Bound) {
                auto old = portalKeys.find(b.virtualKey);
                keys[b.virtualKey] = old != portalKeys.end() ? old->second : KeyState{};
            }
        portalKeys = std::move(keys);
    }

    QDBusConnection bus;
    std::unique_ptr<GlobalKeys> fallback;
    // The owner of the pending calls and timers: none answers after this service is gone.
    QObject context;
    PortalSignalReceiver receiver;
    bool usable = false;
    bool portalGivenUp = false;
    bool closedSessions = false;
    uint64_t serials = 0;
    int tokens = 0;
    std::map<std::string, Binding> bindings;

    std::mutex stateMutex;
    std::map<int, KeyState> portalKeys;
};

bool waylandSession()
{
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return w && *w;
}

} // namespace

std::unique_ptr<GlobalKeys> makePortalGlobalKeys(const std::string& busAddress, std::unique_ptr<GlobalKeys> fallback)
{
    QDBusConnection bus = busAddress.empty()
                              ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                              QStringLiteral("lumivue-keys ") + QString::fromStdString(busAddress));
    return std::make_unique<PortalGlobalKeys>(bus, std::move(fallback));
}

std::unique_ptr<GlobalKeys> makeDesktopGlobalKeys()
{
    if (!waylandSession())
        return makeX11GlobalKeys();
    return makePortalGlobalKeys({}, makeX11GlobalKeys());
}

} // namespace plat::sys

#include "global_keys_portal.moc"
