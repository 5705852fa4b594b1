#pragma once

#include <functional>
#include <sys/types.h>
#include <vector>

namespace ludora::platform {

using WindowId = unsigned long;

// Another process's top-level X11 windows: finding them and asking them to
// close, over the layer's shared connection (XConnection), so GUI thread
// only; X errors (windows vanishing mid-walk) are absorbed, never fatal.
class ProcessWindows {
public:
    // Topmost first. Only windows that are shown (or minimized by a window
    // manager) count: toolkits keep unmapped helper windows for as long as
    // they are connected, and no close request would ever remove them.
    static std::vector<WindowId> TopLevelWindows();
    // Owner by _NET_WM_PID, else by the X-Resource extension; 0 when unknown.
    static pid_t WindowProcessId(WindowId window);
    // Topmost window owned by pid; 0 when none (and always for pid <= 0).
    static WindowId FindProcessWindow(pid_t pid);
    // Asks the window to close (WM_DELETE_WINDOW where it takes it, else its
    // client is disconnected), then waits up to waitMs for it to go away.
    // True when it went.
    static bool CloseWindow(WindowId window, int waitMs);
    // Closes the process's windows one at a time, topmost first, until none
    // is left (true) or totalMs has passed (false; also without a display).
    // The process itself may still be running when this returns true.
    static bool CloseProcessWindows(pid_t pid, int totalMs = 5000, int perWindowMs = 1000);

    // Topmost window of a process that owned() accepts; 0 when none. The
    // caller vouches that those processes are its own for as long as the
    // call lasts.
    static WindowId FindWindowOf(const std::function<bool(pid_t)>& owned);

    // Asks the windows of the processes owned() accepts to close, one at a
    // time, topmost first, for as long as running() says they run, up to
    // totalMs: a window that shows late is asked too, and no window at all
    // is no end. True once running() says false within the bound; false at
    // the bound, or at once when giveUp says true. Without a display nothing
    // is asked, and the wait is the same. The caller vouches that the
    // processes owned() accepts are its own for as long as the call lasts.
    // asked, when given, receives how many close requests were sent.
    static bool CloseWindowsUntilEnded(const std::function<bool(pid_t)>& owned, const std::function<bool()>& running,
                                       int totalMs, int perWindowMs = 1000, const std::function<bool()>& giveUp = {},
                                       int* asked = nullptr);
};

} // namespace ludora::platform
