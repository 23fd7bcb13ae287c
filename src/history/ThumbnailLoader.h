#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <vector>

namespace quorvel {

// Thumbnails of capture files, decoded on worker threads straight to the size
// asked for and kept by file, modification time and size; a full-size image is
// never held. Answers arrive on the main thread. A history entry's own kept
// thumbnail is read when it is fit; else the capture is decoded and, for an
// entry, the missing thumbnail written for the next time.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Decoded thumbnails kept, by bytes of pixels.
    static constexpr qsizetype kCacheBytes = 48 * 1024 * 1024;

    explicit ThumbnailLoader(int threads = 0, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Calls `done` on the main thread with the thumbnail fitted into `pixelBox`,
    // or a null image when the file cannot be read, is too large or is gone.
    // A cached answer is given at once, inside this call. Nothing is called
    // once `receiver` is gone.
    void request(const QString& path, QSize pixelBox, QObject* receiver, std::function<void(const QImage&)> done);
    // Drops requests not yet started (their answers never come).
    void cancelPending();
    // Waits for the running decodes (for tests and benchmarks).
    bool waitForIdle(int msecs = -1);

    // The blocking part: the program's own PNGs by the reduced decoder, any
    // other image by Qt's reader within the same limits.
    static QImage decode(const QString& path, QSize pixelBox);

    struct Loaded {
        QImage image;  // fitted into the box asked for
        QImage toKeep; // a thumbnail to write beside the entry, when it had none fit
    };
    // The kept thumbnail, or else the decoded capture.
    static Loaded load(const QString& path, QSize pixelBox);

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> done;
    };
    void finished(const QString& key, const QImage& image);

    QThreadPool pool_;
    QCache<QString, QImage> cache_;
    QHash<QString, std::vector<Waiter>> inFlight_;
};

} // namespace quorvel
