#include "QtMainQueue.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

namespace quorvel {

QtMainQueue::QtMainQueue() = default;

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
    QPointer<QObject> context(&context_);
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done), context]() mutable {
        work();
        if (context)
            QMetaObject::invokeMethod(context.data(), std::move(done), Qt::QueuedConnection);
    });
}

} // namespace quorvel
