#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace quorvel {

// The one way to read a small file that is outside input (a document kept
// beside a capture): it must be a regular file, not a link, a device or a
// pipe that would hold the reader up, and at most `maxBytes` long.
class SmallFile {
public:
    enum class Problem { missing, notRegular, tooLarge, unreadable };
    struct Failure {
        Problem problem;
        QString reason; // the system's words, for `unreadable`
    };
    using Read = std::variant<QByteArray, Failure>;

    static Read read(const QString& path, qint64 maxBytes);
};

} // namespace quorvel
