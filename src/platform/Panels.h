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

struct SavePanelOptions {
    QString title;
    QString proposedName;              // the file name the panel starts with
    std::optional<QString> directory;  // where the panel starts
    QString nameFilter;                // e.g. "PNG image (*.png)"
    QString defaultSuffix;             // added when the user types a name without one
};

class Panels {
public:
    virtual ~Panels() = default;
    // Runs modally; the chosen folder, or absent when cancelled.
    virtual std::optional<QString> chooseFolder(const FolderPanelOptions& options) = 0;
    // Runs modally; the confirmed file path, or absent when cancelled.
    virtual std::optional<QString> chooseSaveFile(const SavePanelOptions& options) = 0;
};

} // namespace quorvel
