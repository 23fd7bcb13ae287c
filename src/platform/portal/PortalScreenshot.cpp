/*
 * Serves screenshot requests in batches, with one portal call under way at a time. Requests gather
 * in next_ until a queued start() moves them all to taking_ and calls the portal; the file it
 * names is decoded in the background, and finish() gives the one result to everybody in taking_. A
 * failed call goes through explainFailure(), which looks for a stored refusal before it too ends
 * in finish(). A batch counts as under way while taking_ is not empty, so each outcome has to
 * reach finish(), or later requests would wait in next_ for good.
 */
#include "PortalScreenshot.h"

#include "PortalRequest.h"

#include "platform/MainQueue.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QImageReader>
#include <QUrl>

namespace quorvel {

namespace {
constexpr int kPortalTimeoutMs = 20000; // a first call may wait for the portal to start
constexpr int kStoreTimeoutMs = 5000;
const QString kStore = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
constexpr const char* kRefused =
    "The desktop has been told not to let Quorvel take screenshots, and remembers it. To allow it "
    "again, remove that answer, and the desktop will ask the next time:\n\n"
    "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
    "--object-path /org/freedesktop/impl/portal/PermissionStore "
    "--method org.freedesktop.impl.portal.PermissionStore.DeletePermission screenshot screenshot ''";

Result<PortalScreenshot::Picture> readAndRemove(const QString& path)
{
    // Qt's allocation limit is the process's, set once at start for the largest capture.
    QImageReader reader(path);
    QImage image = reader.read();
    // The file goes whether or not it could be decoded, but only after the read, which needs it.
    QFile::remove(path);
    if (image.isNull())
        return Error{"The desktop portal's screenshot could not be read (" +
                     reader.errorString().toStdString() + ")."};
    return PortalScreenshot::Picture(
        std::make_shared<const QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
}
} // namespace

PortalScreenshot::PortalScreenshot(MainQueue& queue, QDBusConnection bus) : queue_(queue), bus_(std::move(bus)) {}

PortalScreenshot::~PortalScreenshot() = default;

void PortalScreenshot::take(Answer answer)
{
    next_.push_back(std::move(answer));
    // With a start() queued, this request is picked up from next_ by it; with a batch under way,
    // it stays there until finish() queues another start().
    if (scheduled_ || !taking_.empty())
        return;
    scheduled_ = true;
    const LifeToken::Watch alive = life_.watch();
    queue_.async([this, alive] {
        if (alive)
            start();
    });
}

void PortalScreenshot::start()
{
    // next_ holds at least one request here, because take() adds one and finish() tests for one
    // before queueing this. So taking_ becomes non-empty, and take() queues no second start()
    // until the batch is answered.
    scheduled_ = false;
    taking_ = std::move(next_);
    next_.clear();
    const LifeToken::Watch alive = life_.watch();
    PortalRequest::call(
        bus_, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
        {QString(), QVariantMap{{QStringLiteral("interactive"), false}}}, kPortalTimeoutMs,
        [this, alive](unsigned response, const QVariantMap& results) {
            if (!alive)
                return;
            // A missing uri, or one that is not a file URL, gives an empty path, which counts as a
            // failure even when response is 0.
            const QString path = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
            if (response != 0 || path.isEmpty()) {
                explainFailure(response, results.value(QStringLiteral("error")).toString());
                return;
            }
            // Both jobs below share this: the first overwrites the placeholder error in the
            // background, the second passes the outcome on. The first captures no member, so it
            // can run on after this object is gone.
            auto picture = std::make_shared<Result<Picture>>(Error{""});
            queue_.runInBackground([path, picture] { *picture = readAndRemove(path); },
                                   [this, alive, picture] {
                                       if (alive)
                                           finish(std::move(*picture));
                                   });
        });
}

void PortalScreenshot::explainFailure(unsigned response, const QString& why)
{
    // The portal keeps a program's answer under the table and id both named
    // "screenshot"; a program outside a sandbox has the empty app id.
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        kStore, QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    lookup.setArguments({QStringLiteral("screenshot"), QStringLiteral("screenshot")});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(lookup, kStoreTimeoutMs));
    const LifeToken::Watch alive = life_.watch();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive, response, why](QDBusPendingCallWatcher* w) {
                         // The watcher has no parent to delete it, so this comes before the life
                         // check; returning first would leak it.
                         w->deleteLater();
                         if (!alive)
                             return;
                         // Lookup answers (a{sas} permissions, v data); no entry is an error.
                         const QDBusMessage reply = w->reply();
                         bool refused = false;
                         // The whole reply has the signature a{sas}v, so only its start is
                         // compared. The check comes before the table is streamed out, which needs
                         // exactly that shape.
                         if (reply.type() == QDBusMessage::ReplyMessage && reply.signature().startsWith(
                                                                                 QStringLiteral("a{sas}"))) {
                             const QDBusArgument table = reply.arguments().value(0).value<QDBusArgument>();
                             QMap<QString, QStringList> permissions;
                             table >> permissions;
                             refused = permissions.value(QString()).contains(QStringLiteral("no"));
                         }
                         // A stored refusal outranks the response code: with "no" on record,
                         // response 1 is told as a refusal, not as a cancellation.
                         if (refused)
                             finish(Error{kRefused});
                         else if (response == 1)
                             finish(Error{"The screenshot was cancelled."});
                         else
                             finish(Error{"The desktop's screenshot portal could not take the picture" +
                                          (why.isEmpty() ? std::string(".") : ": " + why.toStdString())});
                     });
}

void PortalScreenshot::finish(Result<Picture> picture)
{
    // The batch leaves taking_ before any answer runs, so a callback that calls take() finds
    // nothing under way and queues the next start() itself, without touching the list being
    // walked.
    std::vector<Answer> served = std::move(taking_);
    taking_.clear();
    for (Answer& done : served)
        done(picture);
    // Requests that came during the portal's work only joined next_, so their start() is queued
    // here, unless a callback above has already done so.
    if (!next_.empty() && !scheduled_) {
        scheduled_ = true;
        const LifeToken::Watch alive = life_.watch();
        queue_.async([this, alive] {
            if (alive)
                start();
        });
    }
}

} // namespace quorvel
