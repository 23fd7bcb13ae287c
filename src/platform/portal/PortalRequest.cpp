/*
 * Sends one portal method call and passes its outcome to a callback. A request owns itself: it is
 * made on the heap without a parent, and the Response signal, a failed reply and the timer all
 * lead to the same finishing step, which reports and schedules the deletion. Whichever comes first
 * wins, since the callback is taken away before it runs.
 */
#include "PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quorvel {

const QString PortalRequest::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalRequest::kPath = QStringLiteral("/org/freedesktop/portal/desktop");

namespace {
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Gives quorvel1, quorvel2 and so on, so that requests under way together get different object
// paths. The counter has no lock.
QString nextToken()
{
    static unsigned counter = 0;
    return QStringLiteral("quorvel%1").arg(++counter);
}
} // namespace

PortalRequest::PortalRequest(const QDBusConnection& bus, Done done) : bus_(bus), done_(std::move(done))
{
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        finish(2, {{QStringLiteral("error"), QStringLiteral("The desktop portal did not answer.")}});
    });
}

void PortalRequest::call(const QDBusConnection& bus, const QString& interface, const QString& method,
                         QVariantList arguments, int timeoutMs, Done done)
{
    auto* request = new PortalRequest(bus, std::move(done));
    const QString token = nextToken();
    // The path the portal derives from our bus name and the token.
    QString sender = bus.baseService().mid(1);
    // A bus name of :1.42 becomes 1_42, so the first request's path ends in
    // /request/1_42/quorvel1.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    request->follow(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    // The options must come last in the list, because the last argument is taken off, extended and
    // put back.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments << options;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    message.setArguments(arguments);
    // The call's own timeout covers just the method's reply; this timer also covers the wait for
    // the signal that follows it.
    request->timeout_.start(timeoutMs);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            request->finish(2, {{QStringLiteral("error"), reply.error().message()}});
            return;
        }
        if (reply.value().path() != request->path_)
            request->follow(reply.value().path());
    });
}

void PortalRequest::follow(const QString& path)
{
    // Drops the earlier subscription, if there is one, so that one path at a time can answer.
    if (!path_.isEmpty())
        bus_.disconnect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(response(uint, QVariantMap)));
    path_ = path;
    bus_.connect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(response(uint, QVariantMap)));
}

void PortalRequest::response(uint code, const QVariantMap& results)
{
    finish(code, results);
}

void PortalRequest::finish(unsigned code, const QVariantMap& results)
{
    // An empty callback marks a finished request, so a late signal or timeout ends here.
    if (!done_)
        return;
    timeout_.stop();
    bus_.disconnect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(response(uint, QVariantMap)));
    Done done = std::move(done_);
    done_ = nullptr;
    // Deferred, because this can run inside a slot or timer callback of this same object.
    deleteLater();
    done(code, results);
}

} // namespace quorvel
