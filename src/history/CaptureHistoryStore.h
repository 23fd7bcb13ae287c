#pragma once

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

class StandardPaths;

// The program's own copies of recent captures: one PNG per capture in one
// folder, named by its UTC time. The folder is the record; nothing is cached.
class CaptureHistoryStore {
public:
    struct Entry {
        QString path;
        QDateTime date; // UTC, millisecond precision
        qint64 bytes = 0;
        bool operator==(const Entry&) const = default;
    };

    static constexpr int maxItems = 60;
    static constexpr qint64 maxBytes = 314'572'800; // 300 MiB

    // Clears the temporary files that crashed writes left in the folder.
    explicit CaptureHistoryStore(QString directory);

    // "History" in the program's data folder; absent when that cannot be had.
    static std::optional<QString> defaultDirectory(StandardPaths& paths);
    // "yyyy-MM-dd HH-mm-ss-SSS" in UTC.
    static QString fileName(const QDateTime& date);
    static std::optional<QDateTime> parseName(const QString& baseName);
    // A temporary file of an interrupted history write: ".<name>.png.XXXXXX".
    static bool isLeftoverName(const QString& fileName);
    // What is kept about a capture besides its pixels lives next to its PNG as
    // "<name>.<kind>" (kind e.g. "thumb.png", "text.json", "marks.json"), so that
    // it goes wherever the entry goes.
    static QString companionPath(const QString& entryPath, const QString& kind);

    // Keeps the capture's PNG bytes (encoded once for the whole delivery).
    std::optional<QString> add(const ScaledImage& image, const QDateTime& date);
    std::vector<Entry> entries() const;
    void prune();
    // A file already gone counts as removed; the error names the first that resisted.
    Status remove(const Entry& entry);
    Status removeAll();

    const QString& directory() const { return directory_; }

private:
    void removeLeftovers();

    QString directory_;
};

} // namespace quorvel
