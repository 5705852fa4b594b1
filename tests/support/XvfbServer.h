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

// Sets XDG_RUNTIME_DIR to a 0700 folder of this test process's own. Qt warns
// without one, and the front end keeps its screen-mode record there: a folder
// shared with tests running beside this one would hand it their records.
void EnsureRuntimeDir();

} // namespace ludora::test
