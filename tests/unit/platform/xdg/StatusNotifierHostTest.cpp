#include "platform/xdg/StatusNotifierHost.h"

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace quorvel;

namespace {
// A panel's watcher: answers whether a host has registered with it. It runs
// on a thread of its own, as a real one runs in its own process, since the
// question blocks the asking thread.
class FakeWatcher : public QDBusVirtualObject {
public:
    std::atomic<bool> hostRegistered{false};
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        if (m.member() != QLatin1String("Get") || m.arguments().value(1).toString()
                                                      != QLatin1String("IsStatusNotifierHostRegistered"))
            return false;
        bus.send(m.createReply(QVariant::fromValue(QDBusVariant(bool(hostRegistered)))));
        return true;
    }
};
} // namespace

TEST(StatusNotifierHost, PresentOnlyWithAWatcherThatHasAHost)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection program = QDBusConnection::connectToBus(bus.address, QStringLiteral("tray-program"));
    ASSERT_TRUE(program.isConnected());
    EXPECT_FALSE(StatusNotifierHost::isPresent(program)) << "no watcher on the bus";

    QThread panelThread;
    panelThread.start();
    FakeWatcher watcher;
    watcher.moveToThread(&panelThread);
    QDBusConnection panel = QDBusConnection::connectToBus(bus.address, QStringLiteral("tray-panel"));
    ASSERT_TRUE(panel.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher));
    ASSERT_TRUE(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    for (const bool host : {false, true, false}) {
        watcher.hostRegistered = host;
        EXPECT_EQ(StatusNotifierHost::isPresent(program), host) << "host registered: " << host;
    }

    panel.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-panel"));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-program"));
    panelThread.quit();
    panelThread.wait();
}
