#pragma once

#include <QString>

#include <optional>

namespace quorvel {

struct FolderPanelOptions {
    QString message;
    QString prompt;                   // the confirming button's title
    std::optional<QString> directory; // where the panel starts
    bool canCreateDirectories = true;
};

class Panels {
public:
    virtual ~Panels() = default;
    // Runs modally; the chosen folder, or absent when cancelled.
    virtual std::optional<QString> chooseFolder(const FolderPanelOptions& options) = 0;
};

} // namespace quorvel
