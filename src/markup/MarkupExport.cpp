#include "MarkupExport.h"

#include "core/AtomicFile.h"
#include "delivery/CaptureFileNames.h"
#include "delivery/SaveLocationStore.h"
#include "platform/Alerts.h"
#include "platform/Bookmarks.h"
#include "platform/MainQueue.h"
#include "platform/Panels.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/StandardPaths.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace quorvel::MarkupExport {

namespace {

void showSaveFailure(Platform& platform, const Error& error)
{
    platform.workspace.activateSelf();
    platform.alerts.runModal(Alert{QStringLiteral("Could Not Save the Screenshot"),
                                   QString::fromStdString(error.description) +
                                       QStringLiteral("\nYour marks are still in the editor."),
                                   {QStringLiteral("OK")}});
}

// Paths that saves still being written will give a file: the name is taken
// before the file is there. Main thread only.
QSet<QString>& pathsBeingWritten()
{
    static QSet<QString> paths;
    return paths;
}

// Two saves within one millisecond must not overwrite each other.
QString freePath(const QString& folder, const QString& base)
{
    auto taken = [](const QString& path) { return QFileInfo::exists(path) || pathsBeingWritten().contains(path); };
    QString path = QDir(folder).filePath(base + QStringLiteral(".png"));
    for (int n = 2; taken(path); ++n)
        path = QDir(folder).filePath(base + QStringLiteral(" (%1).png").arg(n));
    return path;
}

// The encoding comes with the image; one that could not be made fails as a write does.
Status writePNG(const std::shared_ptr<const QByteArray>& png, const QString& path)
{
    if (!png)
        return Error{"The image could not be encoded as PNG."};
    return AtomicFile::write(*png, path);
}

// The write and its flushes take tens of milliseconds at 4K, far more on a
// slow disk: they run on a worker. `finished` ends the write's access to
// its folder; a failure is shown, where `showFailure` says, before `done` hears of it.
void writeInBackground(Platform& platform, const ScaledImage& edited, const QString& path,
                       std::function<void()> finished, bool showFailure, Written done)
{
    pathsBeingWritten().insert(path);
    auto status = std::make_shared<Status>(success());
    platform.mainQueue.runInBackground(
        [png = edited.png, path, status] { *status = writePNG(png, path); },
        [&platform, path, status, showFailure, finished = std::move(finished), done = std::move(done)] {
            pathsBeingWritten().remove(path);
            if (finished)
                finished();
            if (!*status) {
                if (showFailure)
                    showSaveFailure(platform, status->error());
                done(std::nullopt);
                return;
            }
            done(path);
        });
}

} // namespace

void saveEditedImage(Platform& platform, SaveLocationStore& saveLocation, const ScaledImage& edited,
                     const QDateTime& now, Written done)
{
    const QString base = CaptureFileNames::baseName(now);
    if (const auto folder = saveLocation.currentFolder(); folder && platform.bookmarks.startAccessing(*folder)) {
        writeInBackground(
            platform, edited, freePath(*folder, base),
            [&platform, folder = *folder] { platform.bookmarks.stopAccessing(folder); }, true, std::move(done));
        return;
    }
    SavePanelOptions options;
    options.title = QStringLiteral("Save the Edited Screenshot");
    options.proposedName = base + QStringLiteral(".png");
    options.directory = platform.paths.desktop();
    options.nameFilter = QStringLiteral("PNG image (*.png)");
    options.defaultSuffix = QStringLiteral("png");
    platform.workspace.activateSelf();
    const auto chosen = platform.panels.chooseSaveFile(options);
    if (!chosen || chosen->isEmpty()) {
        done(std::nullopt);
        return;
    }
    writeInBackground(platform, edited, *chosen, {}, true, std::move(done));
}

void discardCapture(Platform& platform, SaveLocationStore& saveLocation, const QStringList& savedFiles,
                    const std::vector<QByteArray>& ourClipboardPngs)
{
    if (!savedFiles.isEmpty()) {
        if (const auto folder = saveLocation.currentFolder(); folder && platform.bookmarks.startAccessing(*folder)) {
            const QString inside = QDir::cleanPath(*folder) + QLatin1Char('/');
            for (const QString& file : savedFiles)
                if (QDir::cleanPath(QFileInfo(file).absoluteFilePath()).startsWith(inside))
                    QFile::remove(file); // a failure leaves that file; the others are still tried
            platform.bookmarks.stopAccessing(*folder);
        }
    }
    for (const QByteArray& png : ourClipboardPngs)
        if (!png.isEmpty() && platform.pasteboard.holds(PasteboardType::png, png)) {
            platform.pasteboard.clear();
            break;
        }
}

void writeShareFile(Platform& platform, const ScaledImage& edited, const QDateTime& now, Written done)
{
    // One folder per temporary root for the program's lifetime; removed with it at exit.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> folders;
    const QString root = platform.paths.temporary();
    auto& folder = folders[root];
    if (!folder) {
        QDir().mkpath(root);
        folder = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("quorvel-share-XXXXXX")));
    }
    if (!folder->isValid()) {
        done(std::nullopt);
        return;
    }
    const QString path =
        folder->filePath(QStringLiteral("Screenshot-%1.png").arg(now.toSecsSinceEpoch()));
    writeInBackground(platform, edited, path, {}, false, std::move(done));
}

} // namespace quorvel::MarkupExport
