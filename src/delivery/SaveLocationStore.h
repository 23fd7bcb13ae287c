#pragma once

#include "core/Preferences.h"

#include <QString>

#include <optional>

namespace quorvel {

class Bookmarks;
class Panels;
class StandardPaths;
class UserDefaults;
class Workspace;

// The user's capture folder, kept as a bookmark and checked anew at every read.
class SaveLocationStore {
public:
    static constexpr const char* bookmarkKey = Preferences::saveFolderBookmark.key;

    SaveLocationStore(UserDefaults& defaults, Bookmarks& bookmarks, StandardPaths& paths, Panels& panels,
                      Workspace& workspace);

    // The folder when it exists, is a directory, can be accessed and is not in the Trash.
    std::optional<QString> currentFolder() const;
    // True when the user confirmed a folder (even if it could not be remembered).
    bool promptForFolder();

private:
    UserDefaults& defaults_;
    Bookmarks& bookmarks_;
    StandardPaths& paths_;
    Panels& panels_;
    Workspace& workspace_;
};

} // namespace quorvel
