#pragma once

#include "platform/StandardPaths.h"

namespace quorvel {

// XDG base directories, xdg-user-dirs (through Qt) and the freedesktop.org Trash.
class XdgStandardPaths : public StandardPaths {
public:
    std::optional<QString> applicationSupport() override;
    std::optional<QString> desktop() override;
    QString temporary() override;
    bool isInTrash(const QString& path) override;
    bool exists(const QString& path, bool* isDirectory) override;

    // $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
    static QString configHome();
    // The home trash, $XDG_DATA_HOME/Trash.
    static QString homeTrash();
};

} // namespace quorvel
