#include "HistoryThumbnail.h"

#include "CaptureHistoryStore.h"
#include "HistoryItemView.h"

#include "codec/Png.h"
#include "codec/PngReader.h"
#include "codec/PngThumbnailDecoder.h"
#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace quorvel {

namespace {
// Within a pixel of each other in both directions: rounding, not another picture.
bool near(QSize a, QSize b)
{
    return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
}
} // namespace

const QString& HistoryThumbnail::kind()
{
    static const QString name = QStringLiteral("thumb.png");
    return name;
}

QSize HistoryThumbnail::pixelBox()
{
    constexpr int kInset = 8;
    return {2 * (HistoryItemView::kWidth - 2 * kInset), 2 * (HistoryItemView::kHeight - 2 * kInset)};
}

QImage HistoryThumbnail::scaled(const QImage& capture, QSize box)
{
    const QSize target = PngThumbnailDecoder::fittedSize(capture.size(), box);
    if (target.isEmpty())
        return {};
    // A fast step to four times the size first: a smooth scaling of a 4K
    // capture straight down would cost tens of milliseconds.
    QImage picture = capture;
    if (picture.width() > target.width() * 4 && picture.height() > target.height() * 4)
        picture = picture.scaled(target * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Status HistoryThumbnail::writeFor(const QString& entryPath, const Image& capture)
{
    if (capture.isNull())
        return Error{"There is no picture to make a thumbnail of."};
    return write(entryPath, scaled(capture.toQImage()));
}

Status HistoryThumbnail::write(const QString& entryPath, const QImage& thumbnail)
{
    if (thumbnail.isNull())
        return Error{"There is no thumbnail to write."};
    const auto png = Png::encode(Image::fromQImage(thumbnail), 1.0);
    if (!png)
        return Error{"The thumbnail could not be encoded as PNG."};
    const QString path = CaptureHistoryStore::companionPath(entryPath, kind());
    Status written = AtomicFile::write(*png, path);
    // Its capture may have been removed meanwhile; the thumbnail goes after it.
    if (written && !QFileInfo::exists(entryPath))
        QFile::remove(path);
    return written;
}

QImage HistoryThumbnail::read(const QString& entryPath, QSize box)
{
    const QFileInfo entry(entryPath);
    const QFileInfo kept(CaptureHistoryStore::companionPath(entryPath, kind()));
    // A capture rewritten under its name leaves an older thumbnail behind.
    if (!kept.exists() || kept.lastModified() < entry.lastModified())
        return {};
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto header = PngReader::readHeader(file.read(64));
    if (!header)
        return {};
    const QSize source(int(header->width), int(header->height));
    const auto bytes = CaptureHistoryStore::readCompanion(entryPath, kind(), kMaxFileBytes);
    if (!bytes)
        return {};
    // Judged by its header first: only a picture of about the box's size is
    // decoded, however large a foreign file claims to be; and in full, which
    // for a file this small is faster than the reducing reader.
    const auto stored = PngReader::readHeader(*bytes);
    const QSize largest = box.expandedTo(pixelBox());
    if (!stored || stored->width > std::uint32_t(largest.width()) || stored->height > std::uint32_t(largest.height()))
        return {};
    const QSize storedSize(int(stored->width), int(stored->height));
    const QSize wanted = PngThumbnailDecoder::fittedSize(source, box);
    // It must be this capture's shape, and at least as large as the tile wants.
    if (!near(PngThumbnailDecoder::fittedSize(source, storedSize), storedSize) ||
        storedSize.width() < wanted.width() - 1 || storedSize.height() < wanted.height() - 1)
        return {};
    const auto decoded = PngReader::decode(*bytes);
    if (!decoded || QSize(decoded->image.width(), decoded->image.height()) != storedSize)
        return {};
    QImage image = decoded->image.toQImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize fitted = PngThumbnailDecoder::fittedSize(storedSize, box);
    if (image.size() != fitted)
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace quorvel
