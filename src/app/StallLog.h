#pragma once

#include <QFile>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel {

// Opt-in measurement for the benchmarks: with QUORVEL_STALL_LOG naming a
// file, a watchdog thread posts a ping to the main thread whenever the last
// one has run, and each ping that waited 1 ms or longer is appended as one
// line: "<wall clock ms when it ran> <wait in ms> <ms of it the main thread
// ran> <ms of it the main thread was ready but waited for a processor>"
// (the last two from the kernel's scheduler statistics, -1 where it keeps
// none). A ping waits as long as the main thread is busy with something else,
// so the longest wait within a capture is that capture's longest block (to
// within a millisecond); the rest of it the main thread slept, as in a round
// trip to the display server.
class StallLog : public QObject {
public:
    // Starts logging when the variable is set; the log lives as long as `parent`.
    static void installFromEnvironment(QObject* parent);
    ~StallLog() override;

private:
    StallLog(const QString& path, QObject* parent);
    void watch();
    // The main thread's time on a processor and waiting for one, in ms.
    bool readSchedulerTimes(double& running, double& waiting) const;

    QFile file_;
    QByteArray schedStatPath_;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable ran_;
    bool pingPending_ = false;
    bool stopping_ = false;
};

} // namespace quorvel
