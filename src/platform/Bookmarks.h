#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

struct ResolvedBookmark {
    QString path;
    bool isStale = false; // the place now holds another item than the one bookmarked
};

// Remembers a user-chosen folder across launches as opaque bytes. Every start
// of access that answered true must be balanced by exactly one stop.
class Bookmarks {
public:
    virtual ~Bookmarks() = default;
    virtual std::optional<QByteArray> create(const QString& path) = 0;
    virtual std::optional<ResolvedBookmark> resolve(const QByteArray& bookmark) = 0;
    virtual bool startAccessing(const QString& path) = 0;
    virtual void stopAccessing(const QString& path) = 0;
};

} // namespace quorvel
