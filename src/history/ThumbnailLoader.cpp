#include "ThumbnailLoader.h"

#include "CaptureHistoryStore.h"
#include "HistoryThumbnail.h"

#include "codec/PngThumbnailDecoder.h"

#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <algorithm>

namespace quorvel {

ThumbnailLoader::ThumbnailLoader(int threads, QObject* parent) : QObject(parent), cache_(kCacheBytes)
{
    // One core is left to the main thread, which must keep drawing meanwhile;
    // the count follows the cores this process may use, not those the machine has.
    pool_.setMaxThreadCount(threads > 0 ? threads : std::clamp(QThread::idealThreadCount() - 1, 1, 8));
}

ThumbnailLoader::~ThumbnailLoader()
{
    // Answers posted while the pool winds down are dropped with this object.
    pool_.clear();
    pool_.waitForDone();
}

void ThumbnailLoader::request(const QString& path, QSize pixelBox, QObject* receiver,
                              std::function<void(const QImage&)> done)
{
    const QFileInfo info(path);
    // A file rewritten under the same name decodes anew.
    const QString key = QStringLiteral("%1\n%2\n%3\n%4x%5")
                            .arg(path)
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(pixelBox.width())
                            .arg(pixelBox.height());
    if (const QImage* hit = cache_.object(key)) {
        done(*hit);
        return;
    }
    auto waiting = inFlight_.find(key);
    if (waiting != inFlight_.end()) {
        waiting->push_back({receiver, std::move(done)});
        return;
    }
    inFlight_[key].push_back({receiver, std::move(done)});
    pool_.start([this, key, path, pixelBox] {
        Loaded loaded = load(path, pixelBox);
        QMetaObject::invokeMethod(
            this, [this, key, image = std::move(loaded.image)] { finished(key, image); }, Qt::QueuedConnection);
        // After the answer: the tile need not wait for the disk.
        if (!loaded.toKeep.isNull())
            HistoryThumbnail::write(path, loaded.toKeep);
    });
}

void ThumbnailLoader::cancelPending()
{
    pool_.clear();
    // What was cleared never answers; what is still running answers to nobody.
    inFlight_.clear();
}

bool ThumbnailLoader::waitForIdle(int msecs)
{
    return pool_.waitForDone(msecs);
}

void ThumbnailLoader::finished(const QString& key, const QImage& image)
{
    // A failure is kept too: a broken file costs one attempt until it changes.
    cache_.insert(key, new QImage(image), std::max<qsizetype>(image.sizeInBytes(), 1));
    const std::vector<Waiter> waiters = inFlight_.take(key);
    for (const Waiter& w : waiters)
        if (w.receiver)
            w.done(image);
}

ThumbnailLoader::Loaded ThumbnailLoader::load(const QString& path, QSize pixelBox)
{
    const QFileInfo info(path);
    const bool entry = info.suffix().toLower() == QLatin1String("png") &&
                       CaptureHistoryStore::parseName(info.completeBaseName()).has_value();
    if (!entry)
        return {decode(path, pixelBox), {}};
    if (QImage kept = HistoryThumbnail::read(path, pixelBox); !kept.isNull())
        return {std::move(kept), {}};
    // Decoded once at the kept thumbnail's size (inflating costs the same at
    // any size), and brought down to the tile's from there.
    const QSize box = pixelBox.expandedTo(HistoryThumbnail::pixelBox());
    QImage decoded = decode(path, box);
    if (decoded.isNull())
        return {};
    const QSize fitted = PngThumbnailDecoder::fittedSize(decoded.size(), pixelBox);
    QImage image = fitted == decoded.size()
                       ? decoded
                       : decoded.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return {std::move(image), std::move(decoded)};
}

QImage ThumbnailLoader::decode(const QString& path, QSize pixelBox)
{
    const auto fast = PngThumbnailDecoder::decode(path, pixelBox);
    if (fast.status == PngThumbnailDecoder::Status::ok)
        return fast.image;
    if (fast.status != PngThumbnailDecoder::Status::unsupported)
        return {};
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > PngThumbnailDecoder::kMaxSide ||
        size.height() > PngThumbnailDecoder::kMaxSide ||
        std::int64_t(size.width()) * size.height() > PngThumbnailDecoder::kMaxPixels)
        return {};
    reader.setScaledSize(PngThumbnailDecoder::fittedSize(size, pixelBox));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace quorvel
