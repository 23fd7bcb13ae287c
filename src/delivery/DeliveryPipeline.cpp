#include "DeliveryPipeline.h"

#include "CaptureFileNames.h"
#include "PreviewPresenter.h"
#include "SaveLocationStore.h"

#include "codec/Png.h"
#include "core/StreamedFile.h"
#include "history/CaptureHistoryStore.h"
#include "history/HistoryThumbnail.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmarks.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {
void removeCaptureLeftovers(const QString& folder, const QDateTime& settled)
{
    // Symbolic links are never followed nor removed: only files of our own names.
    const QFileInfoList files = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : files)
        if (CaptureFileNames::isCaptureTemporaryName(info.fileName()) && info.lastModified().toUTC() < settled)
            QFile::remove(info.absoluteFilePath());
}
} // namespace

DeliveryPipeline::DeliveryPipeline(Platform& platform, SaveLocationStore& saveLocation, PreviewPresenter& preview,
                                   std::shared_ptr<CaptureHistoryStore> history)
    : platform_(platform), saveLocation_(saveLocation), preview_(preview), history_(std::move(history)),
      encoder_(platform.mainQueue)
{
}

void DeliveryPipeline::putOnPasteboard(const std::vector<ScaledImage>& images)
{
    std::vector<PasteboardItem> items;
    for (const ScaledImage& image : images)
        if (image.png)
            items.push_back(PasteboardItem{{{PasteboardType::png, *image.png}}});
    if (items.empty())
        return;
    platform_.pasteboard.clearAndWrite(items);
}

struct DeliveryPipeline::Run {
    std::vector<ScaledImage> images;
    std::function<void()> done;
    std::optional<QString> folder; // the save folder, being accessed; none for the clipboard only
    bool folderRefused = false;    // there is one, but it could not be reached
    QStringList saved;
    std::vector<Error> errors;
    std::size_t onClipboard = 0; // how many of the images, from the first
    QString mainFile;            // the main image's file, once written
    bool historyWritten = false;
    std::vector<QString> historyCopies; // empty names where none was written
    bool dropped = false; // an image grabbed as it came never came whole: the flow says so
};

namespace {
bool anyAbandoned(const std::vector<ScaledImage>& images)
{
    return std::any_of(images.begin(), images.end(), [](const ScaledImage& image) { return image.image.abandoned(); });
}
} // namespace

// What the thumbnail's edit action keeps of a delivery: the main image's PNG
// (its pixels only when it has none) and, until the program idles, the PNGs
// of the other images on the clipboard, to move the clipboard to their
// history copies then.
struct DeliveryPipeline::Kept {
    Image image;
    double scale = 1.0;
    std::vector<std::shared_ptr<const QByteArray>> pngs; // the main image's first
    std::vector<QString> historyCopies;                  // empty where none was written
    QString mainFile;                                    // the main image's saved file, if any
    qint64 mainBytes = 0;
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
    run->images = input;
    const UserDefaults& defaults = platform_.defaults;
    const bool clipboardOnly = defaults.get(Preferences::copyToClipboard);
    run->folder = clipboardOnly ? std::nullopt : saveLocation_.currentFolder();
    if (run->folder && !platform_.bookmarks.startAccessing(*run->folder)) {
        run->folder.reset();
        run->folderRefused = true;
    }
    if (clipboardOnly || defaults.get(Preferences::alsoCopyToClipboard))
        run->onClipboard = run->folder ? 1 : run->images.size();
    // Each image is encoded once; clipboard, files and history share the
    // bytes. Images that come without them are encoded on the workers, into
    // their files as the strips are done where there are files to write.
    const bool encoded =
        std::all_of(input.begin(), input.end(), [](const ScaledImage& image) { return image.png != nullptr; });
    if (!encoded && run->folder) {
        // Ended by the job that writes the last of this delivery's files,
        // which needs nothing of the main thread.
        writes_->begin();
        saveFiles(run, true);
        return;
    }
    if (encoded) {
        deliverPngs(run);
        return;
    }
    encoder_.encode(input, [this, run](std::vector<ScaledImage> images) {
        run->images = std::move(images);
        if (anyAbandoned(run->images)) {
            if (auto finished = std::exchange(run->done, nullptr))
                finished();
            return;
        }
        deliverPngs(run);
    });
}

void DeliveryPipeline::clipboardStep(const std::shared_ptr<Run>& run)
{
    if (run->onClipboard > 0)
        putOnPasteboard({run->images.begin(), run->images.begin() + std::ptrdiff_t(run->onClipboard)});
    if (run->folderRefused)
        showAlert(platform_.workspace, platform_.alerts, QStringLiteral("Could Not Access the Save Folder"),
                  QStringLiteral("The screenshot is still on the clipboard. Use \"Save To\u2026\" to choose the "
                                 "folder again."));
}

void DeliveryPipeline::deliverPngs(const std::shared_ptr<Run>& run)
{
    writes_->begin();
    clipboardStep(run);
    if (!run->folder) {
        addToHistoryAndShow(run);
        return;
    }
    saveFiles(run, false);
}

void DeliveryPipeline::saveFiles(const std::shared_ptr<Run>& run, bool encode)
{
    const QString folder = *run->folder;
    const QString base = CaptureFileNames::baseName(now());
    QStringList paths;
    for (std::size_t i = 0; i < run->images.size(); ++i)
        paths << QDir(folder).filePath(CaptureFileNames::fileName(base, i));
    // The clipboard's step, once the images are encoded, comes from the
    // workers while the files are flushed; the main thread may have stopped.
    auto clipboard = [this, run, &queue = platform_.mainQueue] { queue.async([this, run] { clipboardStep(run); }); };
    platform_.mainQueue.runInBackground(
        [run, paths, encode, clipboard, history = history_, lane = historyLane_, writes = writes_] {
            std::vector<std::unique_ptr<StreamedFile>> files;
            for (std::size_t i = 0; i < run->images.size(); ++i) {
                ScaledImage& image = run->images[i];
                // A frame still being grabbed and encoded here gets its file
                // with its first bytes, which the encoder gives once the frame
                // is whole.
                std::unique_ptr<StreamedFile> file;
                if (!encode || !image.image.growing())
                    file = std::make_unique<StreamedFile>(paths[int(i)]);
                if (encode)
                    image.png = Png::encodeShared(image.image, image.scale,
                                                  [&](const std::uint8_t* data, std::size_t size) {
                                                      if (!file)
                                                          file = std::make_unique<StreamedFile>(paths[int(i)]);
                                                      file->append(data, size);
                                                  });
                else if (image.png)
                    file->append(image.png->constData(), std::size_t(image.png->size()));
                files.push_back(std::move(file));
            }
            if (anyAbandoned(run->images)) {
                run->dropped = true; // the files, never committed, go with them
                writes->end();
                return;
            }
            if (encode)
                clipboard();
            for (std::size_t i = 0; i < run->images.size(); ++i) {
                const Status written = run->images[i].png && files[i] ? files[i]->commit()
                                                          : Status(Error{"The image could not be encoded as PNG."});
                files[i].reset(); // what was not committed goes
                if (written) {
                    run->saved << paths[int(i)];
                    if (i == 0)
                        run->mainFile = paths[0];
                }
                else
                    run->errors.push_back(written.error());
            }
            if (history)
                writeHistory(*history, *lane, *run);
            writes->end();
        },
        [this, run, folder] { finishFiles(run, folder); });
}

void DeliveryPipeline::finishFiles(const std::shared_ptr<Run>& run, const QString& folder)
{
    if (run->dropped) {
        platform_.bookmarks.stopAccessing(folder);
        if (auto done = std::exchange(run->done, nullptr))
            done();
        return;
    }
    if (platform_.defaults.get(Preferences::openAfterCapture)) {
        // One alert, however many files fail: the next has no program to open it either.
        auto failed = std::make_shared<bool>(false);
        Platform& platform = platform_;
        for (const QString& path : run->saved) {
            if (*failed)
                break;
            platform_.workspace.openFile(path, [&platform, failed](const Status& opened) {
                if (opened || *failed)
                    return;
                *failed = true;
                showAlert(platform.workspace, platform.alerts, QStringLiteral("Could Not Open the Screenshot"),
                          QString::fromStdString(opened.error().description));
            });
        }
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
    auto kept = std::make_shared<Kept>();
    kept->scale = run->images.front().scale;
    for (std::size_t i = 0; i < run->images.size(); ++i)
        kept->pngs.push_back(i == 0 || i < run->onClipboard ? run->images[i].png : nullptr);
    if (kept->pngs.front())
        kept->mainBytes = kept->pngs.front()->size();
    else
        kept->image = run->images.front().image;
    kept->mainFile = run->mainFile;
    kept->historyCopies.resize(run->images.size());
    lastKept_ = kept;

    const auto announce = [hook = onHistory_, run] {
        for (const QString& copy : run->historyCopies)
            if (*hook && !copy.isEmpty())
                (*hook)(copy);
    };
    const bool written = run->historyWritten;
    if (written) {
        kept->historyCopies = run->historyCopies;
        // The history's small thumbnails wait for nobody, not even the preview.
        writes_->begin();
        platform_.mainQueue.runInBackground(
            [lane = historyLane_, writes = writes_, run] {
                writeThumbnails(*lane, *run);
                writes->end();
            },
            [] {});
    }
    else if (history_) {
        // Nothing waits for the history copy: the thumbnail comes at once.
        platform_.mainQueue.runInBackground(
            [history = history_, lane = historyLane_, writes = writes_, run] {
                writeHistory(*history, *lane, *run);
                writeThumbnails(*lane, *run);
                writes->end();
            },
            [weak = std::weak_ptr<Kept>(kept), run, announce] {
                if (const auto last = weak.lock())
                    last->historyCopies = run->historyCopies;
                announce();
            });
    }
    else {
        writes_->end();
    }

    // The thumbnail's picture is scaled on a worker: on the main thread a 4K
    // capture's would hold up everything else for several milliseconds.
    auto picture = std::make_shared<QImage>();
    platform_.mainQueue.runInBackground(
        [picture, shown = run->images.front()] { *picture = PreviewPresenter::preparePicture(shown.image, shown.scale); },
        [this, run, picture, kept] { showThumbnail(run, std::move(*picture), kept); });
    // After the thumbnail's job, which must not wait behind what the copy sets off.
    if (written)
        announce();
}

void DeliveryPipeline::writeHistory(CaptureHistoryStore& history, std::mutex& lane, Run& run)
{
    std::lock_guard lock(lane);
    run.historyCopies.assign(run.images.size(), QString());
    for (std::size_t i = 0; i < run.images.size(); ++i)
        run.historyCopies[i] = history.add(run.images[i], QDateTime::currentDateTimeUtc()).value_or(QString());
    run.historyWritten = true;
}

void DeliveryPipeline::writeThumbnails(std::mutex& lane, const Run& run)
{
    // In the lane, so that a later delivery's pruning finds each entry whole.
    std::lock_guard lock(lane);
    for (std::size_t i = 0; i < run.historyCopies.size(); ++i)
        if (!run.historyCopies[i].isEmpty())
            HistoryThumbnail::writeFor(run.historyCopies[i], run.images[i].image);
}

void DeliveryPipeline::showThumbnail(const std::shared_ptr<Run>& run, QImage picture,
                                     const std::shared_ptr<Kept>& kept)
{
    const ScaledImage& shown = run->images.front();
    // The presenter keeps the edit callback after the thumbnail goes; it holds
    // the capture's PNG (which the clipboard shares), not its pixels, and once
    // the program idles only the name of the history's copy, so a resident
    // program does not keep the last capture for good.
    const QStringList saved = run->saved;
    preview_.show(
        shown.image, shown.scale,
        [weak = std::weak_ptr<EditHandler>(onEdit_), kept, saved, &preview = preview_] {
            const std::shared_ptr<EditHandler> edit = weak.lock();
            if (!edit || !*edit)
                return;
            ScaledImage capture{kept->image, kept->scale, kept->pngs.front()};
            // The thumbnail being clicked holds the pixels: decoding them again costs a 4K capture half a second.
            if (capture.image.isNull())
                capture.image = preview.shownImage();
            // Released while idle: the history copy, or else the saved file
            // while it still has the capture's size.
            for (const QString& path : {kept->historyCopies.front(), kept->mainFile}) {
                if (capture.png || path.isEmpty())
                    continue;
                QFile file(path);
                if (file.open(QIODevice::ReadOnly) && file.size() == kept->mainBytes)
                    capture.png = std::make_shared<const QByteArray>(file.readAll());
            }
            if (capture.image.isNull() && capture.png)
                if (auto decoded = Png::decode(*capture.png))
                    capture.image = decoded->image;
            if (!capture.image.isNull())
                (*edit)(capture, saved, kept->historyCopies.front());
        },
        std::move(picture));
    // The flow ends here, with its thumbnail up, not when the workers let go of the
    // run: a key pressed once the thumbnail shows must start the next capture.
    if (auto done = std::exchange(run->done, nullptr))
        done();
}

void DeliveryPipeline::removeLeftovers()
{
    const auto folder = saveLocation_.currentFolder();
    if (!folder || !platform_.bookmarks.startAccessing(*folder))
        return;
    // One younger than a minute may belong to a write still running in another process.
    platform_.mainQueue.runInBackground(
        [path = *folder, settled = QDateTime::currentDateTimeUtc().addSecs(-60)] {
            removeCaptureLeftovers(path, settled);
        },
        [this, path = *folder] { platform_.bookmarks.stopAccessing(path); });
}

void DeliveryPipeline::releaseKeptCapture()
{
    const std::shared_ptr<Kept> kept = lastKept_.lock();
    if (!kept)
        return;
    for (std::size_t i = 0; i < kept->pngs.size(); ++i) {
        std::shared_ptr<const QByteArray>& png = kept->pngs[i];
        if (!png)
            continue;
        const QString& copy = kept->historyCopies[i];
        const bool copyHolds = !copy.isEmpty() && QFileInfo(copy).size() == png->size();
        if (copyHolds)
            platform_.pasteboard.serveFromFile(*png, copy);
        // Without a history copy the edit action still needs the main image's bytes.
        if (copyHolds || i > 0)
            png.reset();
    }
}

} // namespace quorvel
