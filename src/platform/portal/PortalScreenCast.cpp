/*
 * Sets up a screen-cast session with the desktop portal and opens its video through PipeWire. The
 * steps form a chain, each begun by the answer to the one before: create the session, select the
 * sources, start it, open the remote. A failure at any step closes what was opened and reports
 * through the callback given at the start. A restore token kept between sessions can spare the
 * user the question; it is sent with the selection and replaced or cleared when the start is
 * answered. Answers may arrive after this object is gone, so each callback checks a life token
 * before touching it.
 */
#include "PortalScreenCast.h"

#include "PortalRequest.h"

#include "core/Preferences.h"
#include "platform/UserDefaults.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <utility>

namespace quorvel {

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
constexpr int kTimeoutMs = 60000; // the portal may show the user a chooser first
// Unsigned on purpose: the C++ type decides the D-Bus type of the option, and the portal expects
// these as unsigned integers.
constexpr unsigned kMonitor = 1, kCursorHidden = 1, kPersistUntilRevoked = 2;

// The entry PortalRequest adds when the call itself fails or times out; for an answer without one
// the text is empty.
QString errorOf(const QVariantMap& results)
{
    return results.value(QStringLiteral("error")).toString();
}
} // namespace

PortalScreenCast::PortalScreenCast(QDBusConnection bus, UserDefaults& defaults, QString tokenPath)
    : bus_(std::move(bus)), defaults_(defaults), tokens_(std::move(tokenPath))
{
}

std::optional<QString> PortalScreenCast::takeKeptToken()
{
    // Earlier versions kept the token among the preferences, which others may
    // read; it moves to its own file and leaves nothing behind there.
    if (const auto old = defaults_.get(Preferences::screenCastRestoreToken); old && !old->isEmpty()) {
        // Emptied at the first reading, so the move happens once and later calls go straight to
        // the file.
        defaults_.set(Preferences::screenCastRestoreToken, QByteArray());
        // A token already in the file wins over the one from the preferences.
        if (!tokens_.load())
            keep(QString::fromUtf8(*old));
    }
    return tokens_.load();
}

void PortalScreenCast::keep(const QString& token)
{
    // A failed save is no reason to stop the cast; it costs the user another question later.
    if (const Status kept = tokens_.save(token); !kept)
        qWarning("Quorvel: %s The desktop will ask again next time.", kept.error().description.c_str());
}

PortalScreenCast::~PortalScreenCast()
{
    stop();
}

void PortalScreenCast::start(std::function<void(Status)> done)
{
    // One session at a time: an earlier one is closed and its streams dropped before the new one
    // is asked for.
    stop();
    done_ = std::move(done);
    static unsigned sessions = 0;
    // The request owns itself and can outlive this object, so its callback needs the watch before
    // it may use this.
    const LifeToken::Watch alive = life_.watch();
    // This token names the session, while the one PortalRequest adds names the request. The
    // counter keeps sessions of one run apart: quorvel_cast1, quorvel_cast2.
    PortalRequest::call(bus_, kInterface, QStringLiteral("CreateSession"),
                        {QVariantMap{{QStringLiteral("session_handle_token"),
                                      QStringLiteral("quorvel_cast%1").arg(++sessions)}}},
                        kTimeoutMs, [this, alive](unsigned response, const QVariantMap& results) {
                            if (!alive)
                                return;
                            // Stored before the response is checked, so that fail() can close the
                            // session if a handle came with a bad answer.
                            session_ = results.value(QStringLiteral("session_handle")).toString();
                            if (response != 0 || session_.isEmpty())
                                return fail(QStringLiteral("no session was made (response %1) %2").arg(response).arg(errorOf(results)));
                            selectSources();
                        });
}

void PortalScreenCast::selectSources()
{
    // One monitor per session, chosen by the user or the token, so the caller has to check that it
    // is the display it wants. The pointer is left out of the frames.
    QVariantMap options{{QStringLiteral("types"), kMonitor},
                        {QStringLiteral("multiple"), false},
                        {QStringLiteral("cursor_mode"), kCursorHidden},
                        {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
    // True from here until the start is answered. In that span a failure can't tell whether the
    // portal has used the token up, and fail() then clears it.
    tokenSent_ = false;
    if (const auto token = takeKeptToken()) {
        options.insert(QStringLiteral("restore_token"), *token);
        tokenSent_ = true;
    }
    const LifeToken::Watch alive = life_.watch();
    PortalRequest::call(bus_, kInterface, QStringLiteral("SelectSources"),
                        {QVariant::fromValue(QDBusObjectPath(session_)), options}, kTimeoutMs,
                        [this, alive](unsigned response, const QVariantMap& results) {
                            if (!alive)
                                return;
                            if (response != 0)
                                return fail(QStringLiteral("the monitors were not chosen (response %1) %2").arg(response).arg(errorOf(results)));
                            startSession();
                        });
}

void PortalScreenCast::startSession()
{
    const LifeToken::Watch alive = life_.watch();
    PortalRequest::call(bus_, kInterface, QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(session_)), QString(), QVariantMap()}, kTimeoutMs,
                        [this, alive](unsigned response, const QVariantMap& results) {
                            if (!alive)
                                return;
                            // Whatever the answer, the token that went out is spent.
                            const QString token = results.value(QStringLiteral("restore_token")).toString();
                            // A restore token works once, and a successful start may bring the
                            // next one. Without a new one the old is of no more use.
                            if (response == 0 && !token.isEmpty())
                                keep(token);
                            else
                                tokens_.clear();
                            // Reset before anything below can fail: a later failure, such as a
                            // missing PipeWire remote, then leaves the token just kept alone.
                            tokenSent_ = false;
                            if (response != 0)
                                return fail(response == 1 ? QStringLiteral("the user refused the screen sharing")
                                                          : QStringLiteral("the session did not start (response %1) %2").arg(response).arg(errorOf(results)));
                            QVariantList streams;
                            // The value is an array of structures, each a node number and a
                            // property map, and has to be read in exactly that nesting.
                            const QDBusArgument list = results.value(QStringLiteral("streams")).value<QDBusArgument>();
                            list.beginArray();
                            while (!list.atEnd()) {
                                uint node = 0;
                                QVariantMap properties;
                                list.beginStructure();
                                list >> node >> properties;
                                list.endStructure();
                                streams << QVariantList{node, properties};
                            }
                            list.endArray();
                            openRemote(streams);
                        });
}

void PortalScreenCast::openRemote(const QVariantList& streams)
{
    // Called directly and not through PortalRequest, because this method gives its descriptor in
    // the reply itself and sends no Response signal.
    QDBusMessage message = QDBusMessage::createMethodCall(PortalRequest::kService, PortalRequest::kPath, kInterface,
                                                          QStringLiteral("OpenPipeWireRemote"));
    message.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()});
    // Without a parent and its own context in the connection, the watcher lives until the callback
    // deletes it, whatever becomes of this object; the life token covers the rest.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kTimeoutMs));
    const LifeToken::Watch alive = life_.watch();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive, streams](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (!alive)
                             return;
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                         if (reply.isError() || !reply.value().isValid())
                             return fail(QStringLiteral("no PipeWire remote: ") + reply.error().message());
                         for (const QVariant& s : streams) {
                             const QVariantList pair = s.toList();
                             const QVariantMap properties = pair.value(1).toMap();
                             Stream stream;
                             const QDBusArgument size = properties.value(QStringLiteral("size")).value<QDBusArgument>();
                             int width = 0, height = 0, x = 0, y = 0;
                             // Size and position may be missing. An absent property is no
                             // structure, so its numbers stay zero: a size of 1920x1080 without a
                             // position gives a rectangle at (0,0).
                             if (size.currentType() == QDBusArgument::StructureType) {
                                 size.beginStructure();
                                 size >> width >> height;
                                 size.endStructure();
                             }
                             const QDBusArgument at = properties.value(QStringLiteral("position")).value<QDBusArgument>();
                             if (at.currentType() == QDBusArgument::StructureType) {
                                 at.beginStructure();
                                 at >> x >> y;
                                 at.endStructure();
                             }
                             stream.logical = QRect(x, y, width, height);
                             // The reply closes its descriptor when it goes out of scope; the
                             // stream works on a duplicate of its own.
                             stream.frames = std::make_unique<PipeWireStream>(reply.value().fileDescriptor(),
                                                                              pair.value(0).toUInt());
                             // A stream that could not connect is dropped here. Started means only
                             // that PipeWire accepted the connection, not that a frame has come.
                             if (stream.frames->started())
                                 streams_.push_back(std::move(stream));
                         }
                         if (streams_.empty())
                             return fail(QStringLiteral("PipeWire took none of the portal's streams."));
                         // Moved out before it runs, so a callback that calls start() again can
                         // store a new one.
                         if (auto done = std::move(done_))
                             done(success());
                     });
}

void PortalScreenCast::stop()
{
    // The streams go first, so their PipeWire threads have ended before the portal is told to
    // close the session. Pointers to them are invalid from here on.
    streams_.clear();
    if (!session_.isEmpty()) {
        // The answer isn't waited for. Without a session nothing is sent, so calling stop() again
        // does no more. A callback still waiting in done_ is neither run nor dropped here.
        bus_.asyncCall(QDBusMessage::createMethodCall(PortalRequest::kService, session_,
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")));
        session_.clear();
    }
}

void PortalScreenCast::fail(const QString& why)
{
    // A session that ended before the portal answered for the kept token may
    // still have spent it; the next one asks rather than send a dead token.
    if (std::exchange(tokenSent_, false))
        tokens_.clear();
    // Before the callback, which may start a new session at once; in the other order this would
    // close that new one.
    stop();
    if (auto done = std::move(done_))
        done(Error{"The desktop's screen-cast portal could not start" +
                   (why.isEmpty() ? std::string(".") : ": " + why.toStdString())});
}

} // namespace quorvel
