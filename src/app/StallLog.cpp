/*
 * Times how long the main thread's event loop stays busy. The application-wide event filter notes
 * the first event after a wait, with the clock and the scheduler's counters, and loopTurned(),
 * called by the dispatcher's signals, closes the stretch and writes a line if it was long enough.
 * busy_ links the two: the first event sets it and the turn clears it, so events in between change
 * nothing.
 */
#include "StallLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvel {

namespace {
constexpr auto kReportFrom = std::chrono::milliseconds(1);
} // namespace

void StallLog::installFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("QUORVEL_STALL_LOG");
    if (!path.isEmpty())
        new StallLog(path, parent);
}

StallLog::StallLog(const QString& path, QObject* parent) : QObject(parent), file_(path)
{
    // Without a writable file no hook is installed, and the object stays idle until it is deleted.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    // The thread id is taken here, so the object has to be made on the thread it measures.
    const QByteArray stat = "/proc/self/task/" + QByteArray::number(qlonglong(::syscall(SYS_gettid))) + "/schedstat";
    schedStat_ = ::open(stat.constData(), O_RDONLY | O_CLOEXEC);
    // Whichever dispatcher runs the loop, one of the two marks the turn between
    // handling events and waiting for more: the glib one emits aboutToBlock
    // before it polls and awake after it dispatched, the plain one around its poll.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StallLog::loopTurned, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &StallLog::loopTurned, Qt::DirectConnection);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

StallLog::~StallLog()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (schedStat_ >= 0)
        ::close(schedStat_);
}

bool StallLog::readSchedulerTimes(double& running, double& waiting) const
{
    char text[96];
    // Reading at offset 0 gets fresh figures from the open descriptor each time; one byte is left
    // for the terminating zero.
    const ssize_t n = schedStat_ >= 0 ? ::pread(schedStat_, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return false;
    text[n] = 0;
    char* end = nullptr;
    const unsigned long long run = std::strtoull(text, &end, 10);
    const unsigned long long wait = std::strtoull(end, nullptr, 10);
    // The kernel counts in nanoseconds: 2500000 becomes 2.5 ms.
    running = double(run) / 1e6;
    waiting = double(wait) / 1e6;
    return true;
}

bool StallLog::eventFilter(QObject* watched, QEvent* event)
{
    if (!busy_) {
        busy_ = true;
        busySince_ = Clock::now();
        known_ = readSchedulerTimes(ran0_, waited0_);
    }
    return QObject::eventFilter(watched, event);
}

void StallLog::loopTurned()
{
    if (!busy_)
        return;
    busy_ = false;
    const auto took = Clock::now() - busySince_;
    if (took < kReportFrom)
        return;
    double ran1 = 0, waited1 = 0;
    const bool split = known_ && readSchedulerTimes(ran1, waited1);
    const auto ms = [](double v) { return QByteArray::number(v, 'f', 1); };
    // A 12 ms stretch with 9 ms run and 2 ms waited ends its line in "12.0 9.0 2.0"; the remaining
    // 1 ms was slept.
    file_.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                ms(std::chrono::duration<double, std::milli>(took).count()) + ' ' +
                (split ? ms(ran1 - ran0_) + ' ' + ms(waited1 - waited0_) : QByteArray("-1 -1")) + '\n');
}

} // namespace quorvel
