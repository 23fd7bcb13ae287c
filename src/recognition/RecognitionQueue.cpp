/*
 * Turns queued PNG paths into text documents by running one external reader process at a time.
 * add() and whenRecognised() put jobs at the front of jobs_ and call startNext(), whose completion
 * hands the outcome to the waiters and starts the next job. work() runs in the background on
 * copies of the paths and on the shared cancel_ and hold_ objects, so it can outlive the queue.
 * pause() and resume() reach the running process through the pidfd that work() puts into hold_
 * under its mutex.
 */
#include "RecognitionQueue.h"

#include "core/BackgroundRunner.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the reader
// inherits our environment.
extern char** environ;

namespace quorvel {

namespace {
// How often a reading that is waited for looks whether it should stop.
constexpr int kCancelCheckMs = 100;
// How long a reader told to stop may take before it is killed.
constexpr int kStopBoundMs = 3000;

// Waits up to `ms` for the child to end; its exit status, or nothing yet.
std::optional<int> waitFor(pid_t pid, int pidfd, int ms)
{
    // A pidfd becomes readable when its process ends, so poll returns early in that case. Without
    // one, a sleep of at most 20 ms stands in, and the caller's loop asks again.
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
        }
    } else {
        ::usleep(useconds_t(std::min(ms, 20)) * 1000);
    }
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // waitpid gives 0 while the child runs or merely stands stopped, which becomes nullopt. An
    // error becomes -1 so that the callers' loops end. A real status means the child is reaped,
    // and its pid must not be signalled any more.
    if (r == pid || r < 0)
        return r == pid ? status : -1;
    return std::nullopt;
}

// Through the pidfd, so a reader reaped meanwhile cannot pass the signal to a stranger.
void signalReader(int pidfd, int sig)
{
    if (pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0);
}
} // namespace

RecognitionQueue::RecognitionQueue(BackgroundRunner& runner, QString readerPath)
    : runner_(runner), readerPath_(std::move(readerPath))
{
}

RecognitionQueue::~RecognitionQueue()
{
    // Ending the life first keeps a later completion from touching the destroyed queue. The worker
    // holds its own reference to the cancel flag and sees the change within one check of its wait
    // loop.
    life_.end();
    cancel_->store(true);
}

void RecognitionQueue::pause()
{
    // Flag and signal change under one lock, the one work() takes to register a reader. A reader
    // starting right now therefore either is registered and gets the signal or finds the flag set.
    std::lock_guard lock(hold_->mutex);
    hold_->paused = true;
    signalReader(hold_->pidfd, SIGSTOP);
}

void RecognitionQueue::resume()
{
    std::lock_guard lock(hold_->mutex);
    hold_->paused = false;
    signalReader(hold_->pidfd, SIGCONT);
}

void RecognitionQueue::add(const QString& imagePath, const QString& documentPath)
{
    if (running_ && running_->image == imagePath)
        return;
    // A job that is already waiting keeps its place; only whenRecognised() moves one forward.
    const auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.image == imagePath; });
    if (same != jobs_.end())
        return;
    jobs_.push_front(Job{imagePath, documentPath, {}});
    startNext();
}

void RecognitionQueue::whenRecognised(const QString& imagePath, const QString& documentPath, Done done)
{
    // Joins the reading under way instead of starting a second one; documentPath is not used in
    // this case.
    if (running_ && running_->image == imagePath) {
        running_->waiters.push_back(std::move(done));
        return;
    }
    Job job{imagePath, documentPath, {}};
    const auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.image == imagePath; });
    // The waiting job moves to the front with its earlier waiters and its own document path. With
    // A, B, C waiting, asking for C leaves C, A, B.
    if (same != jobs_.end()) {
        job = std::move(*same);
        jobs_.erase(same);
    }
    job.waiters.push_back(std::move(done));
    jobs_.push_front(std::move(job));
    startNext();
}

void RecognitionQueue::startNext()
{
    if (running_ || jobs_.empty())
        return;
    running_ = std::make_unique<Job>(std::move(jobs_.front()));
    jobs_.pop_front();
    // Shared by the two callbacks below: the first fills it in the background, the second reads it
    // afterwards. If it is still empty then, the waiters get an error.
    auto result = std::make_shared<std::optional<Result<TextDocument>>>();
    runner_.runInBackground(
        [result, reader = readerPath_, image = running_->image, document = running_->document, cancel = cancel_,
         hold = hold_] { result->emplace(work(reader, image, document, *cancel, *hold)); },
        [this, alive = life_.watch(), result] {
            if (!alive)
                return;
            // running_ is emptied before the waiters are called, so one that queues another image
            // can start it at once. The startNext() at the end then finds running_ set and
            // returns.
            const std::unique_ptr<Job> finished = std::move(running_);
            const Result<TextDocument> outcome =
                result->value_or(Result<TextDocument>(Error{"The text could not be recognised."}));
            for (const Done& waiter : finished->waiters)
                waiter(outcome);
            startNext();
        });
}

Result<TextDocument> RecognitionQueue::work(const QString& readerPath, const QString& imagePath,
                                            const QString& documentPath, const std::atomic<bool>& cancel,
                                            Hold& hold)
{
    const Error stopped{"The text recognition was stopped."};
    if (cancel.load())
        return stopped;
    // A valid document already at the path is returned without starting a process.
    if (Result<TextDocument> kept = TextDocument::read(documentPath))
        return kept;
    else if (QFileInfo::exists(documentPath))
        qWarning("%s It is read again.", kept.error().description.c_str());

    // argv keeps bare pointers into these arrays, so they have to live until the spawn has
    // returned.
    const QByteArray program = QFile::encodeName(readerPath), image = QFile::encodeName(imagePath),
                     document = QFile::encodeName(documentPath);
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(image.constData()),
                          const_cast<char*>(document.constData()), nullptr};
    pid_t pid = -1;
    // posix_spawn does not search PATH, and it reports failure by its return value.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return Error{"The text reader could not be started."};
    // This is -1 where the kernel offers no pidfd. waitFor() then sleeps between checks, and
    // signalReader() does nothing.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    {
        std::lock_guard lock(hold.mutex);
        hold.pidfd = pidfd;
        if (hold.paused)
            signalReader(pidfd, SIGSTOP);
    }
    std::optional<int> status;
    while (!(status = waitFor(pid, pidfd, kCancelCheckMs)) && !cancel.load()) {
    }
    // Cancelled while the reader runs. It is not reaped yet, so its pid cannot belong to another
    // process and plain kill() is enough. SIGTERM comes first, and SIGKILL follows if the rounds
    // of 100 up to 3000 run out.
    if (!status) {
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT); // a stopped reader would hold the signal until it went on
        for (int waited = 0; !(status = waitFor(pid, pidfd, kCancelCheckMs)) && waited < kStopBoundMs;
             waited += kCancelCheckMs) {
        }
        if (!status) {
            ::kill(pid, SIGKILL);
            while (!(status = waitFor(pid, pidfd, kCancelCheckMs))) {
            }
        }
    }
    {
        // Withdrawn before the close: otherwise pause() could use a descriptor number that has
        // since been given to something else.
        std::lock_guard lock(hold.mutex);
        hold.pidfd = -1;
    }
    if (pidfd >= 0)
        ::close(pidfd);
    // Cancelling wins even over a reader that ended well in the meantime.
    if (cancel.load())
        return stopped;
    // The -1 of a failed wait is sorted out first, because the W macros are meant for real wait
    // statuses.
    if (*status < 0 || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        if (*status >= 0 && WIFSIGNALED(*status))
            qWarning("The text reader ended with signal %d on %s.", WTERMSIG(*status), image.constData());
        return Error{"The text could not be recognised."};
    }
    // Exit code 0 alone is not enough; the document must also pass the checks of fromJson().
    return TextDocument::read(documentPath);
}

} // namespace quorvel
