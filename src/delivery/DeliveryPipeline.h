#pragma once

#include "core/ScaledImage.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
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
    // Opens a capture in the editor: the image, its scale and the files it was saved as.
    using EditHandler = std::function<void(const ScaledImage& image, const QStringList& savedFiles)>;

    DeliveryPipeline(Platform& platform, SaveLocationStore& saveLocation, PreviewPresenter& preview,
                     CaptureHistoryStore* history);

    void deliver(const std::vector<ScaledImage>& images);
    void putOnPasteboard(const std::vector<ScaledImage>& images);

    void setEditHandler(EditHandler handler) { onEdit_ = std::move(handler); }
    // The capture file names' time; replaceable so tests can fix the clock.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    // Writes the images into the save folder; the paths written.
    QStringList saveFiles(const std::vector<ScaledImage>& images, const QString& folder);

    Platform& platform_;
    SaveLocationStore& saveLocation_;
    PreviewPresenter& preview_;
    CaptureHistoryStore* history_;
    EditHandler onEdit_;
};

} // namespace quorvel
