#pragma once

#include <QString>
#include <sys/types.h>

namespace ludora::test {

// A private Xvfb for one test binary. It picks a free display number itself
// (-displayfd), runs with -noreset so modes added through XRandR survive the
// last client leaving, and is killed by PID in the destructor.
class XvfbServer {
public:
    explicit XvfbServer(int width = 1920, int height = 1200);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return m_pid > 0; }
    // ":N", also exported as DISPLAY by the constructor.
    QString Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

// Sets XDG_RUNTIME_DIR to a private 0700 folder unless the environment has
// one; Qt warns without it and the instance lock lives there.
void EnsureRuntimeDir();

} // namespace ludora::test
