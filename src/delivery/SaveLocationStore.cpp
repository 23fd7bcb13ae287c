/*
 * Finds the folder screenshots are saved in and lets the user pick it. The choice lives in the
 * defaults as bookmark data, not as a path: promptForFolder writes it and currentFolder resolves
 * it again on each call, so the class keeps no folder of its own.
 */
#include "SaveLocationStore.h"

#include "platform/Bookmarks.h"
#include "platform/Panels.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace quorvel {

SaveLocationStore::SaveLocationStore(UserDefaults& defaults, Bookmarks& bookmarks, StandardPaths& paths,
                                     Panels& panels, Workspace& workspace)
    : defaults_(defaults), bookmarks_(bookmarks), paths_(paths), panels_(panels), workspace_(workspace)
{
}

std::optional<QString> SaveLocationStore::currentFolder() const
{
    const auto data = defaults_.data(bookmarkKey);
    if (!data)
        return std::nullopt;
    const auto resolved = bookmarks_.resolve(*data);
    if (!resolved)
        return std::nullopt;
    const QString path = resolved->path;
    // Once access has started it has to be given back, so a folder that fails the checks below
    // leaves the result empty instead of returning early.
    if (!bookmarks_.startAccessing(path))
        return std::nullopt;

    std::optional<QString> result;
    bool isDirectory = false;
    if (paths_.exists(path, &isDirectory) && isDirectory && !paths_.isInTrash(path)) {
        // A stale bookmark has still resolved, so it is replaced while access is open; if no new
        // one can be made, the old one stays.
        if (resolved->isStale)
            if (auto fresh = bookmarks_.create(path))
                defaults_.set(bookmarkKey, *fresh);
        result = path;
    }
    bookmarks_.stopAccessing(path);
    return result;
}

bool SaveLocationStore::promptForFolder()
{
    workspace_.activateSelf();
    FolderPanelOptions options;
    options.message = QStringLiteral("Choose where Quorvel saves your screenshots (Desktop is a good default)");
    options.prompt = QStringLiteral("Choose");
    options.directory = paths_.desktop();
    options.canCreateDirectories = true;
    const auto chosen = panels_.chooseFolder(options);
    if (!chosen)
        return false;
    if (auto bookmark = bookmarks_.create(*chosen))
        defaults_.set(bookmarkKey, *bookmark);
    return true;
}

} // namespace quorvel
