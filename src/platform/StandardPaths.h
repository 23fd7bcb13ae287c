#pragma once

#include <QString>

#include <optional>

namespace quorvel {

class StandardPaths {
public:
    virtual ~StandardPaths() = default;
    // The program's own data folder (created on demand); absent when it cannot be had.
    virtual std::optional<QString> applicationSupport() = 0;
    virtual std::optional<QString> desktop() = 0;
    virtual QString temporary() = 0;
    // Whether the item lies inside one of the user's trash folders.
    virtual bool isInTrash(const QString& path) = 0;
    // Whether an item exists there, and whether it is a directory.
    virtual bool exists(const QString& path, bool* isDirectory) = 0;
};

} // namespace quorvel
