#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

namespace ludora::platform {

// What /proc says of one process. start (clock ticks after boot) tells a
// process from a later one that was given the same pid.
struct ProcessStat {
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    unsigned long long start = 0;

    // Ended, only not collected yet (or being torn down).
    bool Dead() const { return state == 'Z' || state == 'X'; }
};

// Nothing when there is no such process.
std::optional<ProcessStat> ReadProcessStat(pid_t pid);

// The children of every thread of pid: a child belongs to the thread that
// started it. Empty when pid is gone.
std::vector<pid_t> ChildrenOf(pid_t pid);

// Sends sig to pid only while pid still names the process that started at
// start: the pid of one that ended may already be someone else's.
bool SignalIfSame(pid_t pid, unsigned long long start, int sig);

} // namespace ludora::platform
