#include "QtMainQueue.h"

#include <QMetaObject>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace quorvel {

namespace {
struct Job {
    std::function<void()> work;
    std::function<void()> done;
};
} // namespace

QtMainQueue::QtMainQueue()
{
    // One worker more than the cores: reading a capture's text holds one for
    // seconds, and the next capture's work must still find one free at once.
    pool_.setMaxThreadCount(QThread::idealThreadCount() + 1);
}

QtMainQueue::~QtMainQueue()
{
    pool_.waitForDone();
}

void QtMainQueue::async(std::function<void()> task)
{
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::asyncAfter(double seconds, std::function<void()> task)
{
    QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000.0)), Qt::PreciseTimer, &context_,
                       std::move(task));
}

void QtMainQueue::runInBackground(std::function<void()> work, std::function<void()> done)
{
    // The pool is joined before context_ goes, so the context outlives every worker.
    QObject* context = &context_;
    pool_.start([work = std::move(work), done = std::move(done), context]() mutable {
        work();
        // The work goes back with its answer: what they hold is often the
        // main thread's (a flow's ticket) and must end there. Qt may drop the
        // queued call's last reference on this thread, after the call has
        // run, so the call takes them out of it; a call dropped with the
        // context ends them there, once the pool is joined.
        auto job = std::make_unique<Job>(Job{std::move(work), std::move(done)});
        QMetaObject::invokeMethod(
            context,
            [job = std::move(job)]() mutable {
                const std::unique_ptr<Job> owned = std::move(job);
                owned->done();
            },
            Qt::QueuedConnection);
    });
}

} // namespace quorvel
