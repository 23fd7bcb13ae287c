#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdlib>

#include <sys/mount.h>
#include <unistd.h>

namespace quorvel::test {

// A small tmpfs of its own, to make a full disk or a read-only folder that
// even root cannot write. Mounting needs privileges: check ok() and skip.
class ScratchMount {
public:
    explicit ScratchMount(const char* options = "size=64k")
    {
        char pattern[] = "/tmp/quorvel-mount.XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        path_ = QString::fromLocal8Bit(pattern);
        ok_ = ::mount("tmpfs", pattern, "tmpfs", 0, options) == 0;
    }
    ~ScratchMount()
    {
        const QByteArray p = path_.toLocal8Bit();
        if (ok_)
            ::umount2(p.constData(), MNT_DETACH);
        if (!path_.isEmpty())
            ::rmdir(p.constData());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool ok() const { return ok_; }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }
    // From here on nothing in it can be written, renamed or removed.
    bool makeReadOnly()
    {
        const QByteArray p = path_.toLocal8Bit();
        return ::mount("tmpfs", p.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString path_;
    bool ok_ = false;
};

} // namespace quorvel::test
