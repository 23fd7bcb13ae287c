#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

namespace quorvel::AtomicFile {

// Writes to a temporary name beside the target and renames it into place, so
// no partial file ever stands under the target's name.
Status write(const QByteArray& bytes, const QString& path);

} // namespace quorvel::AtomicFile
