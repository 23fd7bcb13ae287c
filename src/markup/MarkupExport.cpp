#include "MarkupExport.h"

#include "core/AtomicFile.h"
#include "delivery/CaptureFileNames.h"
#include "delivery/SaveLocationStore.h"
#include "platform/Alerts.h"
#include "platform/Bookmarks.h"
#include "platform/Panels.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/StandardPaths.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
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

// Two saves within one millisecond must not overwrite each other.
QString freePath(const QString& folder, const QString& base)
{
    QString path = QDir(folder).filePath(base + QStringLiteral(".png"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(base + QStringLiteral(" (%1).png").arg(n));
    return path;
}

// The encoding comes with the image; one that could not be made fails as a write does.
Status writePNG(const ScaledImage& edited, const QString& path)
{
    if (!edited.png)
        return Error{"The image could not be encoded as PNG."};
    return AtomicFile::write(*edited.png, path);
}

std::optional<QString> write(Platform& platform, const ScaledImage& edited, const QString& path)
{
    const Status written = writePNG(edited, path);
    if (!written) {
        showSaveFailure(platform, written.error());
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<QString> saveEditedImage(Platform& platform, SaveLocationStore& saveLocation, const ScaledImage& edited,
                                       const QDateTime& now)
{
    const QString base = CaptureFileNames::baseName(now);
    if (const auto folder = saveLocation.currentFolder(); folder && platform.bookmarks.startAccessing(*folder)) {
        auto saved = write(platform, edited, freePath(*folder, base));
        platform.bookmarks.stopAccessing(*folder);
        return saved;
    }
    SavePanelOptions options;
    options.title = QStringLiteral("Save the Edited Screenshot");
    options.proposedName = base + QStringLiteral(".png");
    options.directory = platform.paths.desktop();
    options.nameFilter = QStringLiteral("PNG image (*.png)");
    options.defaultSuffix = QStringLiteral("png");
    platform.workspace.activateSelf();
    const auto chosen = platform.panels.chooseSaveFile(options);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return write(platform, edited, *chosen);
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

std::optional<QString> writeShareFile(Platform& platform, const ScaledImage& edited, const QDateTime& now)
{
    // One folder per temporary root for the program's lifetime; removed with it at exit.
    static std::map<QString, std::unique_ptr<QTemporaryDir>> folders;
    const QString root = platform.paths.temporary();
    auto& folder = folders[root];
    if (!folder) {
        QDir().mkpath(root);
        folder = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("quorvel-share-XXXXXX")));
    }
    if (!folder->isValid())
        return std::nullopt;
    const QString path =
        folder->filePath(QStringLiteral("Screenshot-%1.png").arg(now.toSecsSinceEpoch()));
    if (!writePNG(edited, path))
        return std::nullopt;
    return path;
}

} // namespace quorvel::MarkupExport
