/*
 * Keeps captures as PNG files in one folder and reads their dates back from the file names, so
 * there is no index that could fall out of step. add writes a file and then calls prune, which
 * trims the list that entries builds, newest first. Companion files belong to a PNG by sharing its
 * base name; removal takes the PNG first, and removeOrphans sweeps up companions whose PNG is
 * gone. Construction runs that sweep too, after clearing old temporary files.
 */
#include "CaptureHistoryStore.h"

#include "codec/Png.h"
#include "core/AtomicFile.h"
#include "core/SmallFile.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QSet>
#include <QTimeZone>


#include <algorithm>

namespace quorvel {

namespace {
Status removeFile(const QString& path)
{
    // QFile::remove also fails for a file that is not there; the second test turns that case into
    // success, so callers may name files that were never written.
    QFile file(path);
    if (file.remove() || !file.exists())
        return success();
    return Error{QStringLiteral("\u201c%1\u201d could not be deleted: %2.")
                     .arg(QFileInfo(path).fileName(), file.errorString())
                     .toStdString()};
}
} // namespace

namespace {
const QString kNameFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss-zzz");
}

CaptureHistoryStore::CaptureHistoryStore(QString directory) : directory_(std::move(directory))
{
    removeLeftovers();
}

bool CaptureHistoryStore::isLeftoverName(const QString& fileName)
{
    if (!AtomicFile::isTemporaryName(fileName))
        return false;
    // ".<history name>.png.XXXXXX" or ".<history name>.<kind>.XXXXXX"
    const QString target = fileName.mid(1, fileName.size() - 1 - 7);
    // Companions are tried first because a thumbnail's name ends in ".png" as well: "2024-05-01
    // 10-20-30-123.thumb.png" less four characters still carries ".thumb", which parseName
    // refuses.
    if (companionOwner(target))
        return true;
    if (!target.endsWith(QLatin1String(".png")))
        return false;
    return parseName(target.chopped(4)).has_value();
}

QString CaptureHistoryStore::companionPath(const QString& entryPath, const QString& kind)
{
    // completeBaseName cuts at the last dot only, so "2024-05-01 10-20-30-123.png" and the kind
    // "text.json" give "2024-05-01 10-20-30-123.text.json" in the same folder.
    const QFileInfo entry(entryPath);
    return entry.dir().filePath(entry.completeBaseName() + QLatin1Char('.') + kind);
}

const QStringList& CaptureHistoryStore::companionKinds()
{
    static const QStringList kinds{QStringLiteral("thumb.png"), QStringLiteral("text.json"),
                                   QStringLiteral("marks.json")};
    return kinds;
}

std::optional<QString> CaptureHistoryStore::companionOwner(const QString& fileName)
{
    for (const QString& kind : companionKinds()) {
        // The length test comes first so that the index below stays in range and at least one
        // character is left for the owner. In "2024-05-01 10-20-30-123.text.json", 33 characters
        // long, the kind takes 9, the dot stands at index 23 and the owner is the first 23.
        if (fileName.size() <= kind.size() + 1 || !fileName.endsWith(kind) ||
            fileName[fileName.size() - kind.size() - 1] != QLatin1Char('.'))
            continue;
        const QString owner = fileName.left(fileName.size() - kind.size() - 1);
        if (parseName(owner))
            return owner;
    }
    return std::nullopt;
}

std::optional<QByteArray> CaptureHistoryStore::readCompanion(const QString& entryPath, const QString& kind,
                                                             qint64 limit)
{
    SmallFile::Read read = SmallFile::read(companionPath(entryPath, kind), limit);
    if (QByteArray* bytes = std::get_if<QByteArray>(&read))
        return std::move(*bytes);
    return std::nullopt;
}

void CaptureHistoryStore::removeLeftovers()
{
    // Temporary files of writes that a crash cut short. One younger than a
    // minute may belong to a write still running in another process.
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    // Temporary names begin with a dot, so without QDir::Hidden the listing would pass over them
    // on Unix.
    const QFileInfoList files =
        QDir(directory_).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : files)
        if (isLeftoverName(info.fileName()) && info.lastModified().toUTC() < settled)
            QFile::remove(info.absoluteFilePath());
    // The status is dropped, as a constructor has nowhere to return it; a companion that resists
    // is tried again at the next construction or removeAll.
    removeOrphans();
}

Status CaptureHistoryStore::removeOrphans() const
{
    // A companion is written after its PNG and removed after it, so one
    // without its PNG has outlived its capture (or a removal was cut short).
    const QFileInfoList files = QDir(directory_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    // The listing is unsorted and a companion may come before its PNG, so the owners are collected
    // in a pass of their own before anything is deleted.
    QSet<QString> owners;
    for (const QFileInfo& info : files)
        if (info.suffix().toLower() == QLatin1String("png") && parseName(info.completeBaseName()))
            owners.insert(info.completeBaseName());
    Status first = success();
    for (const QFileInfo& info : files) {
        const auto owner = companionOwner(info.fileName());
        if (!owner || owners.contains(*owner))
            continue;
        Status removed = removeFile(info.absoluteFilePath());
        // A failure does not stop the sweep; the first one is kept and later ones are dropped.
        if (!removed && first)
            first = std::move(removed);
    }
    return first;
}

std::optional<QString> CaptureHistoryStore::defaultDirectory(StandardPaths& paths)
{
    const auto support = paths.applicationSupport();
    if (!support)
        return std::nullopt;
    const QString dir = QDir(*support).filePath(QStringLiteral("History"));
    // A folder that does not exist yet is accepted, since add creates it; only something other
    // than a folder under that name rules the path out.
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        return std::nullopt;
    return dir;
}

QString CaptureHistoryStore::fileName(const QDateTime& date)
{
    // The C locale keeps the digits and separators the same whatever the user's settings, so
    // parseName can read the name back.
    return QLocale::c().toString(date.toUTC(), kNameFormat);
}

std::optional<QDateTime> CaptureHistoryStore::parseName(const QString& baseName)
{
    // Date and time are read apart and joined in UTC: read as local time, a
    // name inside a daylight-saving gap would not exist.
    const QStringList parts = baseName.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nullopt;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH-mm-ss-zzz"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QString> CaptureHistoryStore::add(const ScaledImage& image, const QDateTime& date)
{
    if (!QDir().mkpath(directory_) && !QFileInfo(directory_).isDir())
        return std::nullopt;
    // PNG bytes that came with the capture are shared and written as they are; the pixels are
    // encoded only when there are none.
    std::shared_ptr<const QByteArray> png = image.png;
    if (!png) {
        auto encoded = Png::encode(image.image, image.scale);
        if (!encoded)
            return std::nullopt;
        png = std::make_shared<const QByteArray>(std::move(*encoded));
    }
    // Captures of one delivery can share a millisecond; a later one moves on
    // by a millisecond rather than replace the earlier one's file.
    QDateTime when = date.toUTC();
    QString path = QDir(directory_).filePath(fileName(when) + QStringLiteral(".png"));
    // If "10-20-30-123" is taken, "10-20-30-124" is tried next. The entry's date is read from the
    // name, so it moves by the same millisecond.
    for (int i = 0; i < 1000 && QFileInfo::exists(path); ++i) {
        when = when.addMSecs(1);
        path = QDir(directory_).filePath(fileName(when) + QStringLiteral(".png"));
    }
    if (!AtomicFile::write(*png, path))
        return std::nullopt;
    // Pruning waits until the new file is in place, so a failed write costs no older capture.
    prune();
    return path;
}

std::vector<CaptureHistoryStore::Entry> CaptureHistoryStore::entries() const
{
    std::vector<Entry> list;
    // Companion sizes are summed by owner and added after the loop, because a companion can be
    // listed before its PNG. Sizes whose owner has no entry are simply not used.
    QHash<QString, qint64> companionBytes;
    const QFileInfoList files = QDir(directory_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : files) {
        if (info.isHidden())
            continue;
        if (const auto owner = companionOwner(info.fileName())) {
            companionBytes[*owner] += info.size();
            continue;
        }
        if (info.suffix().toLower() != QLatin1String("png"))
            continue;
        const auto date = parseName(info.completeBaseName());
        if (!date)
            continue;
        list.push_back({info.absoluteFilePath(), *date, info.size()});
    }
    for (Entry& e : list)
        e.bytes += companionBytes.value(QFileInfo(e.path).completeBaseName());
    // prune relies on this order: it takes the back of the list as the oldest capture.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
    return list;
}

void CaptureHistoryStore::prune()
{
    std::vector<Entry> list = entries();
    while (list.size() > std::size_t(maxItems)) {
        removeOrWarn(list.back());
        list.pop_back();
    }
    // The size limit is applied to what the count limit left. With captures of 200, 80 and 50 MiB,
    // newest first, the sum is 330 MiB; dropping the oldest gives 280, under the 300 allowed, and
    // the pass stops.
    qint64 sum = 0;
    for (const Entry& e : list)
        sum += e.bytes;
    // The newest capture stays, however large; a file that resists deletion is
    // counted off all the same, so the pass always ends.
    while (sum > maxBytes && list.size() >= 2) {
        sum -= list.back().bytes;
        removeOrWarn(list.back());
        list.pop_back();
    }
}

Status CaptureHistoryStore::remove(const Entry& entry)
{
    // The PNG first: while it stands, its marks and text are still worth keeping.
    Status first = removeFile(entry.path);
    if (!first)
        return first;
    // Kinds this capture never had count as removed, so the whole list can be gone through without
    // looking first.
    for (const QString& kind : companionKinds()) {
        Status removed = removeFile(companionPath(entry.path, kind));
        if (!removed && first)
            first = std::move(removed);
    }
    return first;
}

void CaptureHistoryStore::removeOrWarn(const Entry& entry)
{
    const Status removed = remove(entry);
    if (!removed)
        qWarning("Quorvel: history: %s", removed.error().description.c_str());
}

Status CaptureHistoryStore::removeAll()
{
    Status first = success();
    for (const Entry& e : entries()) {
        Status removed = remove(e);
        if (!removed && first)
            first = std::move(removed);
    }
    // Runs last and lists the folder afresh: companions that resisted a moment ago get a second
    // try, while those of a PNG that could not be deleted still have an owner and stay.
    Status orphans = removeOrphans();
    if (!orphans && first)
        first = std::move(orphans);
    return first;
}

} // namespace quorvel
