#include "StallLog.h"

#include <QDateTime>
#include <QMetaObject>

#include <chrono>

namespace quorvel {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kReportFrom = std::chrono::milliseconds(1);
constexpr auto kPingEvery = std::chrono::microseconds(500);
} // namespace

void StallLog::installFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("QUORVEL_STALL_LOG");
    if (!path.isEmpty())
        new StallLog(path, parent);
}

StallLog::StallLog(const QString& path, QObject* parent) : QObject(parent), file_(path)
{
    if (file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        watchdog_ = std::thread([this] { watch(); });
}

StallLog::~StallLog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ran_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
}

void StallLog::watch()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        pingPending_ = true;
        const Clock::time_point posted = Clock::now();
        QMetaObject::invokeMethod(
            this,
            [this, posted] {
                const auto waited = Clock::now() - posted;
                if (waited >= kReportFrom)
                    file_.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                                QByteArray::number(std::chrono::duration<double, std::milli>(waited).count(), 'f', 1) +
                                '\n');
                std::lock_guard done(mutex_);
                pingPending_ = false;
                ran_.notify_all();
            },
            Qt::QueuedConnection);
        ran_.wait(lock, [this] { return !pingPending_ || stopping_; });
        ran_.wait_for(lock, kPingEvery, [this] { return stopping_; });
    }
}

} // namespace quorvel
