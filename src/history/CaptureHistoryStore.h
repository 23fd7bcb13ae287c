#pragma once

#include "core/Result.h"
#include "core/ScaledImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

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
        qint64 bytes = 0; // the PNG's and its companions'
        bool operator==(const Entry&) const = default;
    };

    static constexpr int maxItems = 60;
    static constexpr qint64 maxBytes = 314'572'800; // 300 MiB

    // Clears the temporary files that crashed writes left in the folder, and
    // companions whose capture is gone.
    explicit CaptureHistoryStore(QString directory);

    // "History" in the program's data folder; absent when that cannot be had.
    static std::optional<QString> defaultDirectory(StandardPaths& paths);
    // "yyyy-MM-dd HH-mm-ss-SSS" in UTC.
    static QString fileName(const QDateTime& date);
    static std::optional<QDateTime> parseName(const QString& baseName);
    // A temporary file of an interrupted history write, of a PNG or of a
    // companion: ".<name>.png.XXXXXX", ".<name>.<kind>.XXXXXX".
    static bool isLeftoverName(const QString& fileName);
    // What is kept about a capture besides its pixels lives next to its PNG as
    // "<name>.<kind>", so that it goes wherever the entry goes: it is counted
    // in the entry's bytes and removed with it, and never listed as an entry.
    static QString companionPath(const QString& entryPath, const QString& kind);
    // The kinds of companion there are; a file of any other name is not ours.
    static const QStringList& companionKinds();
    // The history name a companion's file name belongs to; absent for any other name.
    static std::optional<QString> companionOwner(const QString& fileName);
    // A companion's bytes, for a reader that treats them as outside input:
    // absent unless it is a regular file (no link, no device, no pipe) of at
    // most `limit` bytes.
    static std::optional<QByteArray> readCompanion(const QString& entryPath, const QString& kind, qint64 limit);

    // Keeps the capture's PNG bytes (encoded once for the whole delivery).
    std::optional<QString> add(const ScaledImage& image, const QDateTime& date);
    std::vector<Entry> entries() const;
    void prune();
    // The entry's PNG, then its companions; a PNG that resists keeps them.
    // A file already gone counts as removed; the error names the first that resisted.
    Status remove(const Entry& entry);
    // Every entry, and any companion left without one.
    Status removeAll();

    const QString& directory() const { return directory_; }

private:
    void removeLeftovers();
    Status removeOrphans() const;
    void removeOrWarn(const Entry& entry);

    QString directory_;
};

} // namespace quorvel
