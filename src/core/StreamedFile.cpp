#include "StreamedFile.h"

#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

namespace {
constexpr std::size_t kWritePiece = std::size_t(1) << 20;

// Made as any new file is, 0666 less the umask, which the kernel applies:
// reading the umask means setting it for a moment, and files other threads
// create in that moment would get the wrong mode.
int createTemporary(QByteArray& path)
{
    static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype start = path.size() - AtomicFile::temporarySuffixLength;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (qsizetype i = start; i < path.size(); ++i)
            path[i] = kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters) - 1)];
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}
} // namespace

// Flushes what has been written, a megabyte at a time, while more is being
// made. A virtual disk commonly takes each flush at the pace of the data
// since the last one: 13 ms for a 4K capture's 7.7 MB flushed at the end,
// 1.5 ms when only the last megabyte is left.
struct StreamedFile::Flusher {
    explicit Flusher(int file) : fd(file), thread([this] { run(); }) {}
    ~Flusher() { finish(); }
    // Lets a flush under way finish, and starts no other.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
    }
    void wrote(off_t total)
    {
        {
            std::lock_guard lock(mutex);
            written = total;
        }
        wake.notify_one();
    }
    // Waits for the flush under way; its failure is seen once per open
    // file, so the commit's own flush would not report it again.
    int finish()
    {
        stop();
        if (thread.joinable())
            thread.join();
        return firstError;
    }
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || written - flushed >= off_t(kWritePiece); });
            if (stopping)
                return;
            const off_t upTo = written;
            lock.unlock();
            const int failed = ::fdatasync(fd) != 0 ? errno : 0;
            lock.lock();
            flushed = upTo;
            if (failed != 0 && failed != EINVAL && firstError == 0) // EINVAL: this file system does not flush
                firstError = failed;
        }
    }

    const int fd;
    std::mutex mutex;
    std::condition_variable wake;
    off_t written = 0;
    off_t flushed = 0;
    bool stopping = false;
    int firstError = 0;
    std::thread thread; // last: it starts once the rest is in place
};

StreamedFile::StreamedFile(const QString& path)
{
    const QFileInfo info(path);
    name_ = info.fileName();
    target_ = QFile::encodeName(path);
    folder_ = QFile::encodeName(info.absolutePath());
    temporary_ = folder_ + '/' + QFile::encodeName(AtomicFile::temporaryPattern(name_));
    fd_ = createTemporary(temporary_);
    if (fd_ < 0)
        error_ = errno;
}

StreamedFile::~StreamedFile()
{
    if (!committed_)
        abandon();
}

void StreamedFile::abandon()
{
    flusher_.reset(); // before the file closes under it
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.constData());
        fd_ = -1;
    }
}

void StreamedFile::append(const void* data, std::size_t size)
{
    // A short write is continued with the rest; only an error ends it.
    const char* p = static_cast<const char*>(data);
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, p, std::min(size, kWritePiece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : ENOSPC;
            return;
        }
        p += n;
        size -= std::size_t(n);
        written_ += n;
        // Each megabyte is sent on to the disk while the next is made, so
        // the flush at the end has little left to wait for. Only a head
        // start: where it is not supported, fsync does it all.
        if (written_ - flushedTo_ >= off_t(kWritePiece)) {
            ::sync_file_range(fd_, flushedTo_, written_ - flushedTo_, SYNC_FILE_RANGE_WRITE);
            flushedTo_ = written_;
            if (!flusher_) {
                try {
                    flusher_ = std::make_unique<Flusher>(fd_);
                } catch (const std::system_error&) {
                    // No thread to spare: the commit flushes it all.
                }
            }
            // Told once a megabyte, not at every piece: each telling wakes it.
            if (flusher_)
                flusher_->wrote(written_);
        }
    }
}

Status StreamedFile::commit()
{
    auto failure = [this](int error) {
        abandon();
        return Error{QStringLiteral("The file \u201c%1\u201d could not be saved: %2.")
                         .arg(name_, QString::fromLocal8Bit(std::strerror(error)))
                         .toStdString()};
    };
    if (committed_ || fd_ < 0 || error_ != 0)
        return failure(error_ != 0 ? error_ : EBADF);
    // The last flush goes alongside the flusher's one under way, not after it.
    if (flusher_)
        flusher_->stop();
    const int flushed = ::fsync(fd_) != 0 ? errno : 0;
    if (flusher_) {
        const int earlier = flusher_->finish();
        flusher_.reset();
        if (earlier != 0)
            return failure(earlier);
    }
    if (flushed != 0)
        return failure(flushed);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_.constData());
        return failure(error);
    }
    if (::rename(temporary_.constData(), target_.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary_.constData());
        return failure(error);
    }
    committed_ = true;
    // The rename lives in the folder: without this a power cut can undo it.
    // The file is in place by now, so a folder that cannot be flushed (some
    // file systems refuse) does not turn the write into a failure.
    const int dirFd = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return success();
}

} // namespace quorvel
