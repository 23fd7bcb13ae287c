/*
 * Pins one thread to a processor picked by choose() and lets other threads move to the remaining
 * ones. reserveForCaller() publishes the remaining mask and its count, then sets a flag; keepOff()
 * and backgroundCpus() use them only once they see that flag. A keepOff() made before the
 * reservation changes nothing and leaves the thread free to ask again.
 */
#include "CpuReservation.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>

namespace quorvel {

namespace {
cpu_set_t others;                  // written once, before `reserved` is set
std::atomic<bool> reserved{false};
std::atomic<int> otherCount{0};
thread_local bool keptOff = false;

long maxKHzOf(int cpu)
{
    std::ifstream in("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/cpuinfo_max_freq");
    long khz = 0;
    return in >> khz ? khz : 0;
}
} // namespace

std::optional<int> CpuReservation::choose(const std::vector<int>& allowed, const std::vector<long>& maxKHz)
{
    if (int(allowed.size()) < kMinimumCpus || maxKHz.size() != allowed.size())
        return std::nullopt;
    // On processors with fast and slow cores the fast ones clock higher.
    std::size_t best = 0;
    // With processors 0 to 7 all at the same clock, or all unknown and so 0, processor 7 wins.
    for (std::size_t i = 1; i < allowed.size(); ++i)
        if (maxKHz[i] > maxKHz[best] || (maxKHz[i] == maxKHz[best] && allowed[i] > allowed[best]))
            best = i;
    return allowed[best];
}

void CpuReservation::reserveForCaller()
{
    if (reserved.load())
        return;
    cpu_set_t allowedSet;
    CPU_ZERO(&allowedSet);
    if (::sched_getaffinity(0, sizeof allowedSet, &allowedSet) != 0)
        return;
    std::vector<int> allowed;
    std::vector<long> maxKHz;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowedSet)) {
            allowed.push_back(cpu);
            maxKHz.push_back(maxKHzOf(cpu));
        }
    const std::optional<int> cpu = choose(allowed, maxKHz);
    if (!cpu)
        return;
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(*cpu, &own);
    if (::sched_setaffinity(0, sizeof own, &own) != 0)
        return;
    others = allowedSet;
    CPU_CLR(*cpu, &others);
    otherCount.store(int(allowed.size()) - 1);
    // Set last: a thread that reads true here also sees the finished mask and count, which are
    // plain or separate writes made before it.
    reserved.store(true);
    keptOff = true; // the caller is where it belongs
}

void CpuReservation::keepOff()
{
    if (keptOff || !reserved.load(std::memory_order_acquire))
        return;
    // Marked before the call, so each thread tries once, even if the system refuses.
    keptOff = true;
    ::sched_setaffinity(0, sizeof others, &others);
}

int CpuReservation::backgroundCpus()
{
    if (reserved.load())
        return otherCount.load();
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace quorvel
