#include "StallLog.h"

#include <QDateTime>
#include <QMetaObject>

#include <chrono>
#include <cstdio>

#include <sys/syscall.h>
#include <unistd.h>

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

StallLog::StallLog(const QString& path, QObject* parent)
    : QObject(parent), file_(path),
      schedStatPath_("/proc/self/task/" + QByteArray::number(qlonglong(::syscall(SYS_gettid))) + "/schedstat")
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

bool StallLog::readSchedulerTimes(double& running, double& waiting) const
{
    FILE* file = std::fopen(schedStatPath_.constData(), "r");
    if (!file)
        return false;
    unsigned long long run = 0, wait = 0;
    const bool read = std::fscanf(file, "%llu %llu", &run, &wait) == 2;
    std::fclose(file);
    running = double(run) / 1e6;
    waiting = double(wait) / 1e6;
    return read;
}

void StallLog::watch()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        pingPending_ = true;
        double ran0 = 0, waited0 = 0;
        const bool known = readSchedulerTimes(ran0, waited0);
        const Clock::time_point posted = Clock::now();
        QMetaObject::invokeMethod(
            this,
            [this, posted, known, ran0, waited0] {
                const auto waited = Clock::now() - posted;
                if (waited >= kReportFrom) {
                    double ran1 = 0, waited1 = 0;
                    const bool split = known && readSchedulerTimes(ran1, waited1);
                    const auto ms = [](double v) { return QByteArray::number(v, 'f', 1); };
                    file_.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                                ms(std::chrono::duration<double, std::milli>(waited).count()) + ' ' +
                                (split ? ms(ran1 - ran0) + ' ' + ms(waited1 - waited0) : QByteArray("-1 -1")) +
                                '\n');
                }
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
