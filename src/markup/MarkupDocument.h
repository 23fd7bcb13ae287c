#pragma once

#include "Annotation.h"
#include "core/Result.h"

#include <QByteArray>
#include <QSize>

namespace quorvel {

// The marks of one capture as kept beside its history entry
// ("<entry>.marks.json"): a small versioned JSON document. Reading it is
// reading outside input: anything but a document this version wrote, for a
// capture of this size, is refused with a sentence the user can be shown.
class MarkupDocument {
public:
    static constexpr int kVersion = 1;
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kMaxMarks = 5000;
    static constexpr int kMaxPoints = 200'000; // over all marks
    static constexpr int kMaxTextLength = 10'000;

    AnnotationList marks;
    // Written while an editor has the capture open; a document still saying
    // so at start-up was left by a program that did not close its editor.
    bool unfinished = false;

    QByteArray serialize(QSize imageSize) const;
    static Result<MarkupDocument> parse(const QByteArray& bytes, QSize imageSize);
    // The kept file, read as outside input (a regular file of at most kMaxBytes).
    static Result<MarkupDocument> read(const QString& path, QSize imageSize);
    // Only the marker, for the scan at start-up; false for anything unreadable.
    static bool isUnfinished(const QByteArray& bytes);
};

} // namespace quorvel
