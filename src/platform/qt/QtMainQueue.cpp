#include "QtMainQueue.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace quorvel {

QtMainQueue::QtMainQueue() = default;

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
        // The work goes back with its answer: what it holds is often the
        // main thread's (a flow's ticket), and must end there. A call still
        // queued when the context goes is dropped there too.
        QMetaObject::invokeMethod(
            context,
            [work = std::move(work), done = std::move(done)] { done(); },
            Qt::QueuedConnection);
    });
}

} // namespace quorvel
