#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace quorvel::AtomicFile {

// Writes to a hidden temporary file beside the target (".<name>.XXXXXX"),
// flushes it to the disk, renames it into place and flushes the folder, so
// no partial file ever stands under the target's name and a file reported
// as written survives a power cut. A failure's description carries the
// operating system's reason ("No space left on device").
Status write(const QByteArray& bytes, const QString& path);

// The temporary name's pattern for a target name, and whether a file name in
// a folder is one of ours (for clearing left-overs of a crash).
QString temporaryPattern(const QString& targetName);
// The pattern's random part, its last characters.
inline constexpr int temporarySuffixLength = 6;
bool isTemporaryName(const QString& fileName);

} // namespace quorvel::AtomicFile
