#pragma once

#include <QFile>
#include <QObject>

#include <chrono>

namespace quorvel {

// Opt-in measurement for the benchmarks: with QUORVEL_STALL_LOG naming a
// file, each stretch of the main thread's event loop between two waits for
// events that lasted 1 ms or longer is appended as one line: "<wall clock ms
// when it ended> <length in ms> <ms of it the main thread ran> <ms of it the
// main thread was ready but waited for a processor>" (the last two from the
// kernel's scheduler statistics, -1 where it keeps none). A stretch starts at
// the first event delivered after the loop last woke and ends when the loop
// next goes back to its dispatcher, so it is the time the program could not
// have answered any input; the rest of it the main thread slept, as in a
// round trip to the display server. It reads the loop's own hooks and keeps
// no thread: a watchdog pinging the main thread would load the program it
// measures.
class StallLog : public QObject {
public:
    // Starts logging when the variable is set; the log lives as long as `parent`.
    static void installFromEnvironment(QObject* parent);
    ~StallLog() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;
    StallLog(const QString& path, QObject* parent);
    void loopTurned();
    // The main thread's time on a processor and waiting for one, in ms.
    bool readSchedulerTimes(double& running, double& waiting) const;

    QFile file_;
    int schedStat_ = -1;
    bool busy_ = false;
    Clock::time_point busySince_;
    double ran0_ = 0, waited0_ = 0;
    bool known_ = false;
};

} // namespace quorvel
