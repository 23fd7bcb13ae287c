#pragma once

#include "codec/BackgroundEncoder.h"
#include "core/PendingWrites.h"
#include "core/ScaledImage.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

class CaptureHistoryStore;
class PreviewPresenter;
class SaveLocationStore;
struct Platform;

// Where every capture goes: the clipboard and/or PNG files in the save
// folder, optional opening, the history, and the floating thumbnail.
class DeliveryPipeline {
public:
    // Opens a capture in the editor: the image, its scale, the files it was
    // saved as and its history copy (empty without one).
    using EditHandler =
        std::function<void(const ScaledImage& image, const QStringList& savedFiles, const QString& historyEntry)>;

    DeliveryPipeline(Platform& platform, SaveLocationStore& saveLocation, PreviewPresenter& preview,
                     std::shared_ptr<CaptureHistoryStore> history);

    // Files and history are written on the queue's workers; the steps keep
    // their order (clipboard, files, open, alerts, history, thumbnail) and
    // `done` runs on the main thread after the last of them. A delivery's
    // writes, its files and then its history copies, are one job on the
    // workers that needs nothing of the main thread, so they reach the disk
    // even when the program is told to end meanwhile.
    // Images that come without their PNG are encoded on the workers, into
    // their files as the strips are done where there are files to write.
    void deliver(const std::vector<ScaledImage>& images, std::function<void()> done = {});
    // Puts the images' PNGs on the clipboard; an image without one is left out.
    void putOnPasteboard(const std::vector<ScaledImage>& images);

    void setEditHandler(EditHandler handler) { *onEdit_ = std::move(handler); }
    // Told on the main thread of each history copy once it is on the disk.
    void setHistoryHandler(std::function<void(const QString& copy)> handler) { *onHistory_ = std::move(handler); }
    // Removes what writes cut short by a crash or a kill left in the save
    // folder: only hidden temporary names of capture files, older than a minute.
    void removeLeftovers();
    // The deliveries whose files or history copies are not yet on the disk.
    const PendingWrites& pendingWrites() const { return *writes_; }
    // Lets the last delivery's PNGs go from memory where the history holds the
    // same bytes; the clipboard and the thumbnail's edit action read them from
    // there instead. For a program that has been idle a while.
    void releaseKeptCapture();
    // The capture file names' time; replaceable so tests can fix the clock.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    struct Run;
    struct Kept;
    void deliverPngs(const std::shared_ptr<Run>& run);
    void clipboardStep(const std::shared_ptr<Run>& run);
    // Writes the files on a worker; with `encode`, encodes each image into its file first.
    void saveFiles(const std::shared_ptr<Run>& run, bool encode);
    void finishFiles(const std::shared_ptr<Run>& run, const QString& folder);
    void addToHistoryAndShow(const std::shared_ptr<Run>& run);
    static void writeHistory(CaptureHistoryStore& history, std::mutex& lane, Run& run);
    static void writeThumbnails(std::mutex& lane, const Run& run);
    void showThumbnail(const std::shared_ptr<Run>& run, QImage picture, const std::shared_ptr<Kept>& kept);

    Platform& platform_;
    SaveLocationStore& saveLocation_;
    PreviewPresenter& preview_;
    std::shared_ptr<CaptureHistoryStore> history_;
    // The thumbnail's edit action, which the presenter may keep after this
    // pipeline goes, reaches the handler through a weak pointer.
    std::shared_ptr<EditHandler> onEdit_ = std::make_shared<EditHandler>();
    std::shared_ptr<std::function<void(const QString&)>> onHistory_ = std::make_shared<std::function<void(const QString&)>>();
    BackgroundEncoder encoder_;
    // History files are written one delivery after another.
    std::shared_ptr<std::mutex> historyLane_ = std::make_shared<std::mutex>();
    std::shared_ptr<PendingWrites> writes_ = std::make_shared<PendingWrites>();
    // The edit action owns the last capture's PNGs; this only reaches them.
    std::weak_ptr<Kept> lastKept_;
};

} // namespace quorvel
