/*
 * Stands in for the bookmark service without touching the disk: create turns a path into bytes
 * that resolve turns back, while access calls are only counted. A test sets the public flags and
 * the refused set beforehand to choose the answers.
 */
#pragma once

#include "platform/Bookmarks.h"

#include <set>

namespace quorvel::test {

// Bookmarks are "bm:" + path; access can be refused per path; starts and stops are counted.
class FakeBookmarks : public Bookmarks {
public:
    bool failCreate = false;
    bool reportStale = false;
    std::set<QString> refused;
    int starts = 0;
    int stops = 0;
    int creates = 0;

    std::optional<QByteArray> create(const QString& path) override
    {
        ++creates;
        if (failCreate)
            return std::nullopt;
        return QByteArray("bm:") + path.toUtf8() + (reportStale ? QByteArray() : QByteArray());
    }
    std::optional<ResolvedBookmark> resolve(const QByteArray& bookmark) override
    {
        // "bm:/a" resolves to "/a"; bytes without the prefix give nothing.
        if (!bookmark.startsWith("bm:"))
            return std::nullopt;
        return ResolvedBookmark{QString::fromUtf8(bookmark.mid(3)), reportStale};
    }
    bool startAccessing(const QString& path) override
    {
        if (refused.count(path))
            return false;
        // Refused attempts are not counted as starts.
        ++starts;
        return true;
    }
    void stopAccessing(const QString&) override { ++stops; }
};

} // namespace quorvel::test
