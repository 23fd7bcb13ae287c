/*
 * Keeps preferences in a map in memory and mirrors them to one JSON file. The file is read once,
 * on construction; after that object() answers from the map alone, and set() changes the map and
 * writes the whole file again. Content that cannot be read or parsed is renamed aside so that a
 * new file can take its place. When that rename fails, saving stays off for the object's life
 * while values still work in memory.
 */
#include "JsonUserDefaults.h"

#include "core/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {
// load() treats these differently: absent leaves the path free for the first save, while unusable
// means something stands there and has to be moved aside first.
enum class Read { absent, ok, unusable };

// The bytes of a regular file (a link to one counts) of at most `cap` bytes.
// Opened without blocking, so a FIFO or a device at the path cannot stall us.
Read readRegularFile(const QByteArray& path, qint64 cap, QByteArray* out)
{
    struct stat st{};
    // lstat sees a link itself, so a dangling one is not absent: the open below fails on it and it
    // ends up unusable.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? Read::absent : Read::unusable;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Read::unusable;
    Read result = Read::unusable;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= cap) {
        // One byte of room beyond the cap tells a file of exactly the cap from a longer one: with
        // a cap of 1048576, reading 1048577 bytes means too long.
        out->resize(qsizetype(cap) + 1);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, out->data() + got, std::size_t(out->size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || (got += n) == out->size())
                break;
        }
        // The file may have grown since fstat: over the cap is over the cap.
        if (got <= cap) {
            out->truncate(got);
            result = Read::ok;
        }
    }
    ::close(fd);
    return result;
}

// Renames without replacing anything that stands at the new name.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors go back with errno as it is, since moveAside() tells a taken name (EEXIST) from
    // the rest by it.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name.
    return ::link(from.constData(), to.constData()) == 0 && ::unlink(from.constData()) == 0;
}
} // namespace

JsonUserDefaults::JsonUserDefaults(QString filePath) : path_(std::move(filePath))
{
    load();
}

// An empty object gives an empty map, whereas empty bytes are a parse error and give nullopt, so
// load() moves a zero-length file aside.
std::optional<JsonUserDefaults::Values> JsonUserDefaults::parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    Values values;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonValue v = it.value();
        const std::string key = it.key().toStdString();
        // Every number comes back as a double, and {"data": "AQI="} as the bytes 1 and 2. Nulls,
        // arrays and other objects match no branch and are skipped, so the next save writes the
        // file without them.
        if (v.isBool())
            values[key] = v.toBool();
        else if (v.isDouble())
            values[key] = v.toDouble();
        else if (v.isString())
            values[key] = v.toString().toStdString();
        else if (v.isObject() && v.toObject().value(QLatin1String("data")).isString())
            values[key] = QByteArray::fromBase64(v.toObject().value(QLatin1String("data")).toString().toLatin1());
    }
    return values;
}

QByteArray JsonUserDefaults::serialize(const Values& values)
{
    QJsonObject root;
    for (const auto& [key, value] : values) {
        const QString k = QString::fromStdString(key);
        if (const bool* b = std::get_if<bool>(&value))
            root.insert(k, *b);
        else if (const double* d = std::get_if<double>(&value))
            root.insert(k, *d);
        else if (const std::string* s = std::get_if<std::string>(&value))
            root.insert(k, QString::fromStdString(*s));
        else if (const QByteArray* data = std::get_if<QByteArray>(&value))
            root.insert(k, QJsonObject{{QStringLiteral("data"), QString::fromLatin1(data->toBase64())}});
    }
    return QJsonDocument(root).toJson();
}

void JsonUserDefaults::load()
{
    QByteArray bytes;
    switch (readRegularFile(QFile::encodeName(path_), kMaxFileBytes, &bytes)) {
    case Read::absent:
        return;
    case Read::ok:
        if (auto values = parse(bytes)) {
            values_ = std::move(*values);
            return;
        }
        break;
    case Read::unusable:
        break;
    }
    // Reached for an unusable file and for bytes that did not parse; values_ is still empty in
    // both cases.
    moveAside();
}

void JsonUserDefaults::moveAside()
{
    // Kept beside the new file for the user, never deleted nor overwritten.
    const QByteArray from = QFile::encodeName(path_);
    const QString base = path_ + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The time has a resolution of one second, so a name may be taken already: the first try is
    // the bare name, then "-2" up to "-100".
    for (int i = 1; i <= 100; ++i) {
        const QString aside = i == 1 ? base : base + QStringLiteral("-%1").arg(i);
        if (renameNoReplace(from, QFile::encodeName(aside)))
            return;
        if (errno != EEXIST)
            break;
    }
    // The old file still stands at path_, and a save would replace it.
    canSave_ = false;
}

void JsonUserDefaults::save() const
{
    if (!canSave_)
        return;
    // A link to the user's own file is written through, not replaced.
    QString target = path_;
    const QFileInfo info(path_);
    // exists() follows the link; without a target canonicalFilePath() would be empty, so path_ is
    // kept then.
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    (void)AtomicFile::write(serialize(values_), target);
}

std::optional<DefaultsValue> JsonUserDefaults::object(const std::string& key) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void JsonUserDefaults::set(const std::string& key, const DefaultsValue& value)
{
    values_[key] = value;
    save();
}

} // namespace quorvel
