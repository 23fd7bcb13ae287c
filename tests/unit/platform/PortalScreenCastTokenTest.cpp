// The screen-cast portal honours a restore token once and hands a new one
// with each start. Against a fake portal on a private bus: the kept token goes
// out with persistence asked for, the portal's new one replaces it, and a start
// that ends without one leaves none behind, so the next asks afresh rather
// than send a spent token. A token once among the preferences moves to its
// file. No token is ever part of what the session says went wrong.
#include "platform/portal/PortalScreenCast.h"
#include "platform/portal/RestoreTokenStore.h"

#include "support/MemoryUserDefaults.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

using namespace quorvel;

namespace {
struct CastStream {
    uint node = 0;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& a, const CastStream& s)
{
    a.beginStructure();
    a << s.node << s.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, CastStream& s)
{
    a.beginStructure();
    a >> s.node >> s.properties;
    a.endStructure();
    return a;
}
} // namespace
Q_DECLARE_METATYPE(CastStream)

namespace {

// The portal's side of a screen-cast start: each method answers with its
// request's path, then the Response signal from that path. Start answers as
// the case says; a PipeWire remote is never handed out, so no stream opens.
class FakeScreenCastPortal : public QDBusVirtualObject {
public:
    unsigned selectResponse = 0, startResponse = 0;
    std::optional<QString> startToken;
    QVariantMap selectOptions; // what SelectSources was sent

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString method = message.member();
        if (method == QLatin1String("OpenPipeWireRemote")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                     QStringLiteral("no media server here")));
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(
            method == QLatin1String("CreateSession") ? 0 : method == QLatin1String("SelectSources") ? 1 : 2));
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        unsigned response = 0;
        QVariantMap results;
        if (method == QLatin1String("CreateSession")) {
            results.insert(QStringLiteral("session_handle"),
                           QStringLiteral("/org/freedesktop/portal/desktop/session/%1/s").arg(sender));
        } else if (method == QLatin1String("SelectSources")) {
            selectOptions = options;
            response = selectResponse;
        } else {
            response = startResponse;
            if (startToken)
                results.insert(QStringLiteral("restore_token"), *startToken);
            results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<CastStream>{{42, {}}}));
        }
        QDBusMessage answer =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        answer << response << results;
        QTimer::singleShot(0, [connection, answer] { QDBusConnection(connection).send(answer); });
        return true;
    }
};

struct TokenCase {
    const char* name;
    const char* keptToken;      // in the token file before the start; nullptr: none
    const char* preferenceToken; // left among the preferences by an earlier version
    unsigned selectResponse, startResponse;
    const char* startToken;     // what the portal's Start hands back
    const char* sentToken;      // what SelectSources must have carried; nullptr: none
    const char* keptAfter;      // the token file afterwards; nullptr: none
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

const char* const T1 = "0b7c6f0e-5d0e-4bb8-9b3a-6c1d2e3f4a51";
const char* const T2 = "7e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a52";

class PortalScreenCastTokenTest : public ::testing::TestWithParam<TokenCase> {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<CastStream>();
        qDBusRegisterMetaType<QList<CastStream>>();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
        bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                            QStringLiteral("--address=unix:dir=") + dir_.path()});
        ASSERT_TRUE(bus_.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return bus_.canReadLine(); }, 10000)) << "the bus gave no address";
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QDBusConnection portalSide = QDBusConnection::connectToBus(address_, QStringLiteral("fake-portal"));
        ASSERT_TRUE(portalSide.isConnected());
        ASSERT_TRUE(portalSide.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal_));
        ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("quorvel"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(10000);
        }
    }

    QTemporaryDir dir_;
    QString tokenPath_ = dir_.path() + QStringLiteral("/state/quorvel/screencast-restore-token");
    QProcess bus_;
    QString address_;
    FakeScreenCastPortal portal_;
    test::MemoryUserDefaults defaults_;
};

TEST_P(PortalScreenCastTokenTest, TheKeptTokenIsTheLastThePortalGave)
{
    const TokenCase& c = GetParam();
    RestoreTokenStore store(tokenPath_);
    if (c.keptToken) {
        ASSERT_TRUE(store.save(QString::fromLatin1(c.keptToken)));
    }
    UserDefaults& defaults = defaults_;
    if (c.preferenceToken)
        defaults.set(Preferences::screenCastRestoreToken, QByteArray(c.preferenceToken));
    portal_.selectResponse = c.selectResponse;
    portal_.startResponse = c.startResponse;
    if (c.startToken)
        portal_.startToken = QString::fromLatin1(c.startToken);

    PortalScreenCast cast(QDBusConnection::connectToBus(address_, QStringLiteral("quorvel")), defaults_, tokenPath_);
    std::optional<Status> outcome;
    cast.start([&outcome](Status s) { outcome = std::move(s); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000)) << "the start never ended";

    // No stream opens against the fake: the start fails, and says so.
    ASSERT_FALSE(*outcome);
    for (const char* secret : {c.keptToken, c.preferenceToken, c.startToken}) {
        if (secret) {
            EXPECT_EQ(outcome->error().description.find(secret), std::string::npos) << "a token in the error";
        }
    }
    EXPECT_EQ(portal_.selectOptions.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    if (c.sentToken)
        EXPECT_EQ(portal_.selectOptions.value(QStringLiteral("restore_token")).toString(), QString::fromLatin1(c.sentToken));
    else
        EXPECT_FALSE(portal_.selectOptions.contains(QStringLiteral("restore_token")));
    if (c.keptAfter)
        EXPECT_EQ(store.load(), QString::fromLatin1(c.keptAfter));
    else
        EXPECT_FALSE(QFile::exists(tokenPath_));
    const auto left = defaults.get(Preferences::screenCastRestoreToken);
    EXPECT_TRUE(!left || left->isEmpty()) << "the token stayed among the preferences";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, PortalScreenCastTokenTest,
    ::testing::Values(
        TokenCase{"first start keeps the portal's token", nullptr, nullptr, 0, 0, T1, nullptr, T1},
        TokenCase{"a later start sends it and keeps the new one", T1, nullptr, 0, 0, T2, T1, T2},
        TokenCase{"a start without a new token leaves none", T1, nullptr, 0, 0, nullptr, T1, nullptr},
        TokenCase{"a refused start leaves none", T1, nullptr, 0, 1, nullptr, T1, nullptr},
        TokenCase{"a failed choice of monitors leaves none", T1, nullptr, 2, 0, nullptr, T1, nullptr},
        TokenCase{"a token among the preferences moves to its file", nullptr, T1, 0, 0, T2, T1, T2}),
    [](const ::testing::TestParamInfo<TokenCase>& each) {
        std::string name;
        for (const char* p = each.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
