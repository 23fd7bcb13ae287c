#include "DeliveryPipeline.h"

#include "CaptureFileNames.h"
#include "PreviewPresenter.h"
#include "SaveLocationStore.h"

#include "capture/CaptureEngine.h"
#include "history/CaptureHistoryStore.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmarks.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QDir>

namespace quorvel {

namespace {
// The shared encoding, made here only when the flow did not make it already.
std::shared_ptr<const QByteArray> encoded(const ScaledImage& image)
{
    if (image.png)
        return image.png;
    if (auto png = CaptureEngine::pngData(image.image, image.scale))
        return std::make_shared<const QByteArray>(std::move(*png));
    return nullptr;
}
} // namespace

DeliveryPipeline::DeliveryPipeline(Platform& platform, SaveLocationStore& saveLocation, PreviewPresenter& preview,
                                   CaptureHistoryStore* history)
    : platform_(platform), saveLocation_(saveLocation), preview_(preview), history_(history)
{
}

void DeliveryPipeline::putOnPasteboard(const std::vector<ScaledImage>& images)
{
    std::vector<PasteboardItem> items;
    for (const ScaledImage& image : images)
        if (auto png = encoded(image))
            items.push_back(PasteboardItem{{{PasteboardType::png, *png}}});
    if (items.empty())
        return;
    platform_.pasteboard.clearAndWrite(items);
}

void DeliveryPipeline::deliver(const std::vector<ScaledImage>& input)
{
    if (input.empty())
        return;
    // Encode each image once; clipboard, files and history share the bytes.
    std::vector<ScaledImage> images = input;
    for (ScaledImage& image : images)
        image.png = encoded(image);
    const ScaledImage& main = images.front();

    const UserDefaults& defaults = platform_.defaults;
    const bool clipboardOnly = defaults.get(Preferences::copyToClipboard);
    const auto folder = clipboardOnly ? std::nullopt : saveLocation_.currentFolder();
    if (clipboardOnly)
        putOnPasteboard(images);
    else if (defaults.get(Preferences::alsoCopyToClipboard))
        putOnPasteboard(folder ? std::vector<ScaledImage>{main} : images);

    QStringList saved;
    if (folder) {
        if (!platform_.bookmarks.startAccessing(*folder)) {
            showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Access the Save Folder"),
                      QStringLiteral("The screenshot is still on the clipboard. Use \"Save To\u2026\" to choose the "
                                     "folder again."));
        } else {
            saved = saveFiles(images, *folder);
            platform_.bookmarks.stopAccessing(*folder);
        }
    }

    if (history_)
        for (const ScaledImage& image : images)
            history_->add(image, QDateTime::currentDateTimeUtc());

    const ScaledImage shown = main;
    EditHandler* edit = &onEdit_;
    preview_.show(shown.image, shown.scale, [edit, shown, saved] {
        if (*edit)
            (*edit)(shown, saved);
    });
}

QStringList DeliveryPipeline::saveFiles(const std::vector<ScaledImage>& images, const QString& folder)
{
    const QString base = CaptureFileNames::baseName(now());
    QStringList saved;
    std::vector<Error> errors;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const QString path = QDir(folder).filePath(CaptureFileNames::fileName(base, i));
        const Status written = images[i].png ? CaptureEngine::writePNGData(*images[i].png, path)
                                             : Status(Error{"The image could not be encoded as PNG."});
        if (written)
            saved << path;
        else
            errors.push_back(written.error());
    }
    if (platform_.defaults.get(Preferences::openAfterCapture))
        for (const QString& path : saved)
            platform_.workspace.openFile(path);
    if (!errors.empty()) {
        QString text = QString::fromStdString(errors.front().description) +
                       QStringLiteral("\nThe screenshot is still on the clipboard.");
        if (!saved.isEmpty())
            text += QStringLiteral(" %1 of %2 files were saved.").arg(saved.size()).arg(images.size());
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Save the Screenshot"), text);
    }
    return saved;
}

} // namespace quorvel
