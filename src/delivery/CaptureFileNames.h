#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>

namespace quorvel::CaptureFileNames {

// "Screenshot yyyy-MM-dd at HH.mm.ss.SSS" for the given local time.
QString baseName(const QDateTime& time);
// The first image keeps the base name; further displays get " (2)", " (3)" …
QString fileName(const QString& base, std::size_t index);

} // namespace quorvel::CaptureFileNames
