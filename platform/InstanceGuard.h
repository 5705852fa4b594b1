#pragma once

#include <QString>

namespace ludora::platform {

// System-wide "only one of the two programs" lock. Taken first thing in each
// main(), held until the object dies; the kernel drops it when the process
// ends, however it ends.
class InstanceGuard {
public:
    static constexpr const char* Name = "Tarnwick.Ludora";

    InstanceGuard() = default;
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // False when another holder exists or the lock cannot be taken at all;
    // both mean "already running".
    bool Acquire();
    void Release();

    // Where the lock file lives for this user: a folder of its own that no
    // other user can have made first. Empty when there is none.
    static QString LockFilePath();

private:
    int m_fd = -1;
};

} // namespace ludora::platform
