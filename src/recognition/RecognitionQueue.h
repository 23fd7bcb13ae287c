#pragma once

#include "core/LifeToken.h"
#include "core/Result.h"
#include "recognition/TextDocument.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

class BackgroundRunner;

// Reads the text of history captures in the background, one at a time and
// the newest first, and keeps each as its text document. Each is read by
// quorvel-reader (`readerPath`), a process of its own at idle priority: a
// fault in the recognition library ends only that capture's reading, and its
// memory goes with the process. One job at a time leaves the other workers to
// the captures being delivered. Main thread only.
class RecognitionQueue {
public:
    using Done = std::function<void(const Result<TextDocument>&)>;

    RecognitionQueue(BackgroundRunner& runner, QString readerPath);
    // A recognition still running is told to stop; it ends without writing.
    ~RecognitionQueue();
    RecognitionQueue(const RecognitionQueue&) = delete;
    RecognitionQueue& operator=(const RecognitionQueue&) = delete;

    // Recognises the PNG at imagePath into documentPath, unless a valid
    // document is there already.
    void add(const QString& imagePath, const QString& documentPath);
    // `done` gets the document as soon as there is one: read at once when it
    // is kept already, else recognised ahead of everything waiting.
    void whenRecognised(const QString& imagePath, const QString& documentPath, Done done);

    // Captures waiting or being read.
    std::size_t pending() const { return jobs_.size() + (running_ ? 1 : 0); }

    // While a capture is taken and written the reader is stopped, and one
    // started meanwhile stops at once: even at idle priority it shares the
    // processors' caches and their hyperthread siblings with the capture.
    void pause();
    void resume();

private:
    struct Job {
        QString image;
        QString document;
        std::vector<Done> waiters;
    };
    // The running reader, as the worker waiting for it knows it, and whether it is to stand still.
    struct Hold {
        std::mutex mutex;
        int pidfd = -1;
        bool paused = false;
    };
    void startNext();
    static Result<TextDocument> work(const QString& readerPath, const QString& imagePath,
                                     const QString& documentPath, const std::atomic<bool>& cancel, Hold& hold);

    BackgroundRunner& runner_;
    QString readerPath_;
    std::deque<Job> jobs_; // the front is the next to run
    std::unique_ptr<Job> running_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
    LifeToken life_;
};

} // namespace quorvel
