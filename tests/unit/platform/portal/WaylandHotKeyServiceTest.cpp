/*
 * Registers global shortcuts with a fake desktop portal over a private D-Bus and follows the
 * answers and key presses back to the caller. The service under test and the fake portal use
 * separate connections, so real messages pass between them. Those messages arrive through Qt's
 * event loop while the service is given a virtual main queue, so pumpUntil() turns both until a
 * condition holds. The tests also cover the naming of key combinations and a bus with no portal on
 * it.
 */
#include "platform/portal/WaylandHotKeyService.h"

#include "support/PrivateBus.h"
#include "support/VirtualMainQueue.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace quorvel;

namespace {
// One entry of the shortcut list as it travels on the bus: a string and a map of options, the
// D-Bus type (sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};
// The fields must be written in the same order as the other operator reads them, and inside a
// structure, or the receiver sees another signature.
QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& s)
{
    out.beginStructure();
    out << s.id << s.properties;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& s)
{
    in.beginStructure();
    in >> s.id >> s.properties;
    in.endStructure();
    return in;
}
} // namespace
// Has to stand outside the unnamed namespace, and before the type is first put in a QVariant or
// registered with D-Bus.
Q_DECLARE_METATYPE(Shortcut)

namespace {
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop's side: a GlobalShortcuts portal that binds what it is asked
// to, except the triggers another program holds, and answers through Request
// objects as portals do.
class FakeShortcutsPortal : public QDBusVirtualObject {
public:
    std::set<QString> heldElsewhere; // preferred triggers it will not bind
    std::map<QString, QVariant> triggers; // id → preferred trigger, as asked; invalid when none
    QString session;
    QString client;

    // Answers a call in two steps, as portals do: the reply carries the path of a request object,
    // and the result follows as a Response signal from that path. Calls to other interfaces return
    // false, which leaves them to Qt.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        if (m.interface() != kShortcuts)
            return false;
        // The options are the last argument of both CreateSession and BindShortcuts, so one line
        // serves for the two.
        const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().last());
        // The request path is built from the caller's unique name and its token: ":1.7" with token
        // "t" ends in "1_7/t". The caller can work out the same path and listen there before it
        // calls.
        QString sender = m.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        client = m.service();
        QVariantMap results;
        if (m.member() == QLatin1String("CreateSession")) {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (m.member() == QLatin1String("BindShortcuts")) {
            QList<Shortcut> asked, bound;
            // Argument 0 is the session; the list of shortcuts comes second.
            m.arguments().at(1).value<QDBusArgument>() >> asked;
            for (const Shortcut& s : asked) {
                const QVariant trigger = s.properties.value(QStringLiteral("preferred_trigger"));
                // Noted even when the shortcut is then refused, so a test can see what was asked
                // for.
                triggers[s.id] = trigger;
                // A shortcut without a preferred trigger gives an empty string here. That is not
                // among the held triggers, so it is bound.
                if (!heldElsewhere.count(trigger.toString()))
                    bound << s;
            }
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        }
        QDBusMessage response =
            QDBusMessage::createTargetedSignal(m.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
                                               QStringLiteral("Response"));
        // Response code 0 means success. A refused shortcut is no error of the request; it is just
        // missing from the list of bound ones.
        response << 0u << results;
        bus.send(response);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Sends the signal for whatever id it is given, bound or not, so a test can also press a
    // refused shortcut. It needs the session path that CreateSession stored.
    void press(const QDBusConnection& bus, const QString& id) const
    {
        QDBusMessage activated = QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        bus.send(activated);
    }
};

// Neither loop is enough alone: processEvents() takes in the D-Bus messages and drain() runs what
// was put on the virtual queue. It gives up after five seconds and returns the condition's last
// state, so a lost answer fails the test instead of hanging it.
bool pumpUntil(test::VirtualMainQueue& queue, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        queue.drain();
    }
    return done();
}
} // namespace

TEST(WaylandHotKeys, TriggersNameTheKeysAsPortalsDo)
{
    // Modifiers come out in a fixed order whatever order they were combined in: Meta | Alt gives
    // "ALT+LOGO", Control | Shift gives "CTRL+SHIFT".
    const struct {
        QKeyCombination keys;
        const char* trigger;
    } cases[] = {
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_3, "CTRL+SHIFT+3"},
        {Qt::MetaModifier | Qt::AltModifier | Qt::Key_1, "ALT+LOGO+1"},
        {Qt::ControlModifier | Qt::Key_A, "CTRL+a"}, // the key's own symbol, not the shifted one
        {Qt::ShiftModifier | Qt::Key_F12, "SHIFT+F12"},
        {QKeyCombination(Qt::Key_F1), "F1"},
        // No name here: bound without a preferred trigger.
        {Qt::ControlModifier | Qt::Key_Exclam, ""},
        {Qt::KeypadModifier | Qt::Key_1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaylandHotKeyService::triggerOf(c.keys), QString::fromLatin1(c.trigger)) << c.trigger;
}

// One turn's registrations are bound in one session; what the desktop binds
// is accepted, what another program holds is refused, and a press reaches the
// handler by the registration's number.
TEST(WaylandHotKeys, BindsThroughTheShortcutsPortal)
{
    // Qt must know both the entry and its list before either side can send or read them as D-Bus
    // arguments.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("shortcuts-desktop"));
    QDBusConnection program = QDBusConnection::connectToBus(bus.address, QStringLiteral("shortcuts-program"));
    ASSERT_TRUE(desktop.isConnected() && program.isConnected());
    FakeShortcutsPortal portal;
    // This is the trigger of registration 2 below, the one that must be refused.
    portal.heldElsewhere = {QStringLiteral("CTRL+SHIFT+2")};
    ASSERT_TRUE(desktop.registerService(kPortal));
    ASSERT_TRUE(desktop.registerVirtualObject(kPath, &portal));

    test::VirtualMainQueue queue;
    std::optional<std::uint32_t> pressed;
    std::map<std::uint32_t, bool> answers;
    {
        // The service lives in an inner block, so it is gone before the portal is unregistered and
        // the connections are closed.
        WaylandHotKeyService service(queue, program);
        service.setPressHandler([&](std::uint32_t number) { pressed = number; });
        const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_Print};
        // All five are registered before the queue is pumped, so they belong to one turn. The
        // number is captured by value because the loop variable changes before the answers come.
        for (std::uint32_t number = 1; number <= 5; ++number)
            service.registerHotKey(Qt::ControlModifier | Qt::ShiftModifier | keys[number - 1], number,
                                   [&answers, number](bool ok) { answers[number] = ok; });
        ASSERT_TRUE(pumpUntil(queue, [&] { return answers.size() == 5; }));
        EXPECT_EQ(answers, (std::map<std::uint32_t, bool>{{1, true}, {2, false}, {3, true}, {4, true}, {5, true}}));
        // The id on the bus is "quorvel-" followed by the registration's number, which is how a
        // press finds its way back.
        EXPECT_EQ(portal.triggers.at(QStringLiteral("quorvel-3")), QStringLiteral("CTRL+SHIFT+3"));
        EXPECT_FALSE(portal.triggers.at(QStringLiteral("quorvel-5")).isValid())
            << "a key without a name leaves the choice to the desktop";

        portal.press(desktop, QStringLiteral("quorvel-3"));
        ASSERT_TRUE(pumpUntil(queue, [&] { return pressed.has_value(); }));
        EXPECT_EQ(*pressed, 3u);
        pressed.reset();
        portal.press(desktop, QStringLiteral("quorvel-2")); // refused: never reaches the handler
        // Messages from one connection arrive in the order sent, so the press of 2 comes in ahead
        // of this one. The handler must end up with 4.
        portal.press(desktop, QStringLiteral("quorvel-4"));
        ASSERT_TRUE(pumpUntil(queue, [&] { return pressed.has_value(); }));
        EXPECT_EQ(*pressed, 4u);
    }
    desktop.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("shortcuts-desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("shortcuts-program"));
}

// A desktop without the portal refuses every registration, at once.
TEST(WaylandHotKeys, WithoutThePortalEveryShortcutIsRefused)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // No one on this bus owns the portal's name, so the calls have nobody to answer them.
    QDBusConnection program = QDBusConnection::connectToBus(bus.address, QStringLiteral("no-portal-program"));
    ASSERT_TRUE(program.isConnected());
    test::VirtualMainQueue queue;
    std::map<std::uint32_t, bool> answers;
    {
        WaylandHotKeyService service(queue, program);
        // Key_0 + 1 is Key_1 and Key_0 + 2 is Key_2, as Qt numbers the digit keys in sequence.
        for (std::uint32_t number : {1u, 2u})
            service.registerHotKey(Qt::ControlModifier | Qt::Key(Qt::Key_0 + number), number,
                                   [&answers, number](bool ok) { answers[number] = ok; });
        ASSERT_TRUE(pumpUntil(queue, [&] { return answers.size() == 2; }));
    }
    EXPECT_EQ(answers, (std::map<std::uint32_t, bool>{{1, false}, {2, false}}));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-portal-program"));
}
