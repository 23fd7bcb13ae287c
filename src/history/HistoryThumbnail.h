#pragma once

#include "core/Image.h"
#include "core/Result.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace quorvel {

// The small picture kept beside a history entry ("<name>.thumb.png"), so that
// Recent Captures need not inflate every capture to show its tile. It is a
// cache: one that is missing, unreadable, foreign, older than its capture or
// too small for the tile is ignored and made again from the capture.
class HistoryThumbnail {
public:
    static const QString& kind();
    // What the tiles need at twice the density: their whole inner area.
    static QSize pixelBox();
    // Far above any thumbnail of the box; a larger file is not one of ours.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // The capture fitted into `box`, aspect kept, never enlarged.
    static QImage scaled(const QImage& capture, QSize box = pixelBox());
    // Made from the capture's pixels and written beside the entry.
    static Status writeFor(const QString& entryPath, const Image& capture);
    static Status write(const QString& entryPath, const QImage& thumbnail);
    // The kept thumbnail fitted into `box`; null when there is none fit for
    // this entry at that size.
    static QImage read(const QString& entryPath, QSize box);
};

} // namespace quorvel
