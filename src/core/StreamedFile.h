#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <sys/types.h>

namespace quorvel {

// A file written in pieces as they are made, under a hidden temporary name
// beside its target (".<name>.XXXXXX"), sent on to the disk as it grows, and
// renamed into place only once whole and flushed: the promise of
// AtomicFile::write for bytes that arrive while later ones are still being
// made. Until commit() nothing stands under the target's name; one that is
// never committed leaves nothing behind.
class StreamedFile {
public:
    explicit StreamedFile(const QString& path);
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // After the first failure later pieces are dropped; commit() tells it.
    void append(const void* data, std::size_t size);
    // Flushes the file, renames it into place and flushes the folder. A
    // failure's description carries the operating system's reason.
    Status commit();

private:
    struct Flusher;
    void abandon();

    QString name_;
    QByteArray target_;
    QByteArray folder_;
    QByteArray temporary_;
    int fd_ = -1;
    int error_ = 0;
    off_t written_ = 0;
    off_t flushedTo_ = 0;
    bool committed_ = false;
    // Started at the first megabyte: a disk whose flush costs in proportion
    // to what is unflushed then has little left for the commit.
    std::unique_ptr<Flusher> flusher_;
};

} // namespace quorvel
