#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>

namespace quorvel::CaptureFileNames {

// "Screenshot yyyy-MM-dd at HH.mm.ss.SSS" for the given local time.
QString baseName(const QDateTime& time);
// The first image keeps the base name; further displays get " (2)", " (3)" …
QString fileName(const QString& base, std::size_t index);
// Whether a name is one fileName() gives, and whether it is the hidden
// temporary name of a write of such a file, as a cut-short write leaves it.
bool isCaptureFileName(const QString& name);
bool isCaptureTemporaryName(const QString& name);

} // namespace quorvel::CaptureFileNames
