#include "DeliveryPipeline.h"

#include "CaptureFileNames.h"
#include "PreviewPresenter.h"
#include "SaveLocationStore.h"

#include "capture/CaptureEngine.h"
#include "codec/Png.h"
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
                                   std::shared_ptr<CaptureHistoryStore> history)
    : platform_(platform), saveLocation_(saveLocation), preview_(preview), history_(std::move(history))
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

struct DeliveryPipeline::Run {
    std::vector<ScaledImage> images;
    std::function<void()> done;
    QStringList saved;
    std::vector<Error> errors;
};

void DeliveryPipeline::deliver(const std::vector<ScaledImage>& input, std::function<void()> done)
{
    if (input.empty()) {
        if (done)
            done();
        return;
    }
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    // Encode each image once; clipboard, files and history share the bytes.
    run->images = input;
    for (ScaledImage& image : run->images)
        image.png = encoded(image);
    const ScaledImage& main = run->images.front();

    const UserDefaults& defaults = platform_.defaults;
    const bool clipboardOnly = defaults.get(Preferences::copyToClipboard);
    const auto folder = clipboardOnly ? std::nullopt : saveLocation_.currentFolder();
    if (clipboardOnly)
        putOnPasteboard(run->images);
    else if (defaults.get(Preferences::alsoCopyToClipboard))
        putOnPasteboard(folder ? std::vector<ScaledImage>{main} : run->images);

    if (!folder) {
        addToHistoryAndShow(run);
        return;
    }
    if (!platform_.bookmarks.startAccessing(*folder)) {
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Access the Save Folder"),
                  QStringLiteral("The screenshot is still on the clipboard. Use \"Save To\u2026\" to choose the "
                                 "folder again."));
        addToHistoryAndShow(run);
        return;
    }
    saveFiles(run, *folder);
}

void DeliveryPipeline::saveFiles(const std::shared_ptr<Run>& run, const QString& folder)
{
    const QString base = CaptureFileNames::baseName(now());
    QStringList paths;
    for (std::size_t i = 0; i < run->images.size(); ++i)
        paths << QDir(folder).filePath(CaptureFileNames::fileName(base, i));
    platform_.mainQueue.runInBackground(
        [run, paths] {
            for (std::size_t i = 0; i < run->images.size(); ++i) {
                const ScaledImage& image = run->images[i];
                const Status written = image.png ? CaptureEngine::writePNGData(*image.png, paths[int(i)])
                                                 : Status(Error{"The image could not be encoded as PNG."});
                if (written)
                    run->saved << paths[int(i)];
                else
                    run->errors.push_back(written.error());
            }
        },
        [this, run, folder] { finishFiles(run, folder); });
}

void DeliveryPipeline::finishFiles(const std::shared_ptr<Run>& run, const QString& folder)
{
    if (platform_.defaults.get(Preferences::openAfterCapture))
        for (const QString& path : run->saved)
            if (const Status opened = platform_.workspace.openFile(path); !opened) {
                // One alert: the next file has no program to open it either.
                showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Open the Screenshot"),
                          QString::fromStdString(opened.error().description));
                break;
            }
    platform_.bookmarks.stopAccessing(folder);
    if (!run->errors.empty()) {
        QString text = QString::fromStdString(run->errors.front().description) +
                       QStringLiteral("\nThe screenshot is still on the clipboard.");
        if (!run->saved.isEmpty())
            text += QStringLiteral(" %1 of %2 files were saved.").arg(run->saved.size()).arg(run->images.size());
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Save the Screenshot"), text);
    }
    addToHistoryAndShow(run);
}

void DeliveryPipeline::addToHistoryAndShow(const std::shared_ptr<Run>& run)
{
    if (history_) {
        std::vector<std::pair<ScaledImage, QDateTime>> kept;
        for (const ScaledImage& image : run->images)
            kept.emplace_back(image, QDateTime::currentDateTimeUtc());
        // Nothing waits for the history copy: the thumbnail comes at once.
        platform_.mainQueue.runInBackground(
            [history = history_, lane = historyLane_, kept = std::move(kept)] {
                std::lock_guard lock(*lane);
                for (const auto& [image, date] : kept)
                    history->add(image, date);
            },
            [] {});
    }

    // The thumbnail's picture is scaled on a worker: on the main thread a 4K
    // capture's would hold up everything else for several milliseconds.
    auto picture = std::make_shared<QImage>();
    platform_.mainQueue.runInBackground(
        [picture, shown = run->images.front()] { *picture = PreviewPresenter::preparePicture(shown.image, shown.scale); },
        [this, run, picture] { showThumbnail(run, std::move(*picture)); });
}

void DeliveryPipeline::showThumbnail(const std::shared_ptr<Run>& run, QImage picture)
{
    const ScaledImage& shown = run->images.front();
    // The presenter keeps the edit callback after the thumbnail goes; it holds
    // the capture's PNG (which the clipboard shares), not its pixels, so a
    // resident program does not keep the last capture's full bitmap for good.
    ScaledImage kept = shown;
    if (kept.png)
        kept.image = Image();
    const QStringList saved = run->saved;
    EditHandler* edit = &onEdit_;
    preview_.show(
        shown.image, shown.scale,
        [edit, kept, saved] {
            if (!*edit)
                return;
            ScaledImage capture = kept;
            if (capture.image.isNull())
                if (auto decoded = Png::decode(*capture.png))
                    capture.image = decoded->image;
            if (!capture.image.isNull())
                (*edit)(capture, saved);
        },
        std::move(picture));
    if (run->done)
        run->done();
}

} // namespace quorvel
