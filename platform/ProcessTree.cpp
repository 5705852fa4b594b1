#include "platform/ProcessTree.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace ludora::platform {

namespace {

// /proc files are small and read in one go; no Qt, as the reaper threads
// read them too.
std::string ReadSmallFile(const char* path) {
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

} // namespace

std::optional<ProcessStat> ReadProcessStat(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const std::string text = ReadSmallFile(path);
    // The command name may hold blanks and brackets: the fields start after its last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return std::nullopt;
    const char* p = text.c_str() + close + 2;
    ProcessStat stat;
    stat.state = *p;
    // state is field 3; parent 4, group 5, session 6, start 22.
    char* end = nullptr;
    for (int field = 4; field <= 22; ++field) {
        p = std::strchr(p, ' ');
        if (!p)
            return std::nullopt;
        ++p;
        const unsigned long long value = std::strtoull(p, &end, 10);
        if (end == p && field != 7 && field != 8)
            return std::nullopt;
        if (field == 4)
            stat.parent = static_cast<pid_t>(value);
        else if (field == 5)
            stat.group = static_cast<pid_t>(value);
        else if (field == 6)
            stat.session = static_cast<pid_t>(value);
        else if (field == 22)
            stat.start = value;
    }
    return stat;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    if (pid <= 0)
        return children;
    char path[320];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    DIR* tasks = opendir(path);
    if (!tasks)
        return children;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%s/children", static_cast<int>(pid), entry->d_name);
        const std::string text = ReadSmallFile(path);
        const char* p = text.c_str();
        char* end = nullptr;
        for (long child = std::strtol(p, &end, 10); end != p; child = std::strtol(p, &end, 10)) {
            children.push_back(static_cast<pid_t>(child));
            p = end;
        }
    }
    closedir(tasks);
    return children;
}

bool SignalIfSame(pid_t pid, unsigned long long start, int sig) {
    // The handle pins the process it names: once the start still matches
    // after it was taken, the signal can only reach that process.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return false;
    const std::optional<ProcessStat> stat = ReadProcessStat(pid);
    const bool sent = stat && stat->start == start && syscall(SYS_pidfd_send_signal, handle, sig, nullptr, 0) == 0;
    close(handle);
    return sent;
}

} // namespace ludora::platform
