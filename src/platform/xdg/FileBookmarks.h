#pragma once

#include "platform/Bookmarks.h"

namespace quorvel {

// A bookmark is a small versioned JSON record of the folder's path and its
// identity (device and inode); a different directory at the path makes it stale.
class FileBookmarks : public Bookmarks {
public:
    struct Record {
        QString path; // absolute
        QString device;
        QString inode;
    };
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    // The record in a bookmark's bytes; absent for anything else.
    static std::optional<Record> parse(const QByteArray& bookmark);

    std::optional<QByteArray> create(const QString& path) override;
    std::optional<ResolvedBookmark> resolve(const QByteArray& bookmark) override;
    // Access is granted when the folder exists and can be entered. A folder
    // that cannot be written is still the user's choice: the write reports why.
    bool startAccessing(const QString& path) override;
    void stopAccessing(const QString&) override {}
};

} // namespace quorvel
