#pragma once

#include "platform/Bookmarks.h"

namespace quorvel {

// A bookmark is a small versioned JSON record of the folder's path and its
// identity (device and inode); a different directory at the path makes it stale.
class FileBookmarks : public Bookmarks {
public:
    std::optional<QByteArray> create(const QString& path) override;
    std::optional<ResolvedBookmark> resolve(const QByteArray& bookmark) override;
    // Access is granted when the folder can be listed, entered and written.
    bool startAccessing(const QString& path) override;
    void stopAccessing(const QString&) override {}
};

} // namespace quorvel
