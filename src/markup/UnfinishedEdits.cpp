/*
 * Finds captures in the history whose marks document still carries the unfinished marker, and
 * offers to reopen them. offer() scans and decodes on a worker, then asks and opens on the main
 * thread, with one shared Found carrying the results across. Declining sends the same entries back
 * to a worker, where markFinished() rewrites each marks document without its marker.
 */
#include "UnfinishedEdits.h"

#include "MarkupDocument.h"
#include "MarkupEditorController.h"
#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "core/SmallFile.h"
#include "history/CaptureHistoryStore.h"
#include "platform/Alerts.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {
// Any result other than bytes becomes an empty array, which markFinished() cannot parse as a JSON
// object.
QByteArray readSmall(const QString& path)
{
    SmallFile::Read read = SmallFile::read(path, MarkupDocument::kMaxBytes);
    const QByteArray* bytes = std::get_if<QByteArray>(&read);
    return bytes ? *bytes : QByteArray();
}
} // namespace

std::vector<QString> UnfinishedEdits::find(const CaptureHistoryStore& history)
{
    std::vector<QString> found;
    for (const CaptureHistoryStore::Entry& entry : history.entries())
        if (MarkupDocument::isUnfinished(readSmall(MarkupEditorController::marksPath(entry.path))))
            found.push_back(entry.path);
    return found;
}

void UnfinishedEdits::markFinished(const QString& historyEntry)
{
    const QString path = MarkupEditorController::marksPath(historyEntry);
    QJsonDocument json = QJsonDocument::fromJson(readSmall(path));
    // Without this return, an unreadable or malformed document would be replaced by an empty
    // object.
    if (!json.isObject())
        return;
    QJsonObject root = json.object();
    root.remove(QStringLiteral("unfinished"));
    AtomicFile::write(QJsonDocument(root).toJson(QJsonDocument::Indented), path);
}

void UnfinishedEdits::offer(Platform& platform, std::shared_ptr<CaptureHistoryStore> history, Open open)
{
    if (!history)
        return;
    // entries[i] and captures[i] belong to the same capture. The worker fills both before the
    // main-thread part reads them.
    struct Found {
        std::vector<QString> entries;
        std::vector<ScaledImage> captures;
    };
    auto found = std::make_shared<Found>();
    platform.mainQueue.runInBackground(
        [history, found] {
            for (const QString& entry : find(*history)) {
                // Counts decoded captures, not candidates, so a file that fails to open or decode
                // takes no place: of ten found with two unreadable, eight are still offered.
                if (int(found->captures.size()) >= kMaxOffered)
                    break;
                QFile file(entry);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                auto png = std::make_shared<const QByteArray>(file.readAll());
                const auto decoded = Png::decode(*png);
                if (!decoded)
                    continue;
                // Pushed together and only after decoding succeeded, which keeps the two lists in
                // step.
                found->entries.push_back(entry);
                found->captures.push_back(ScaledImage{decoded->image, decoded->scale, png});
            }
        },
        [&platform, found, open = std::move(open)] {
            if (found->entries.empty())
                return;
            const int n = int(found->entries.size());
            platform.workspace.activateSelf();
            const int answer = platform.alerts.runModal(Alert{
                QStringLiteral("Reopen Unfinished Edits?"),
                n == 1 ? QStringLiteral("Quorvel ended while a screenshot was open in the editor. Its marks were kept.")
                       : QStringLiteral("Quorvel ended while %1 screenshots were open in the editor. Their marks "
                                        "were kept.")
                             .arg(n),
                {QStringLiteral("Reopen"), QStringLiteral("Not Now")}});
            // Reopen is button 0 and answers 1000; Not Now answers 1001 and falls through to
            // clearing the markers.
            if (answer == ModalResponse::alertFirstButtonReturn) {
                for (std::size_t i = 0; i < found->entries.size(); ++i)
                    open(found->captures[i], found->entries[i]);
                return;
            }
            // Declined: the marks stay with their captures, and the next start asks no more.
            platform.mainQueue.runInBackground(
                [entries = found->entries] {
                    for (const QString& entry : entries)
                        markFinished(entry);
                },
                [] {});
        });
}

} // namespace quorvel
