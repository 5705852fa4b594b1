#include "platform/ProcessWindows.h"

#include "platform/XConnection.h"
#include "platform/XErrorTrap.h"
#include "platform/XExtensions.h"
#include "platform/XHandles.h"
#include "platform/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace ludora::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The shared connection, errors trapped for as long as this lives.
class Connection {
public:
    Connection() : m_display(XConnection::Get()) {
        if (!m_display)
            return;
        m_trap = std::make_unique<XErrorTrap>(m_display);
        m_clientListStacking = XConnection::Intern("_NET_CLIENT_LIST_STACKING");
        m_wmPid = XConnection::Intern("_NET_WM_PID");
        m_wmState = XConnection::Intern("WM_STATE");
        m_wmProtocols = XConnection::Intern("WM_PROTOCOLS");
        m_wmDeleteWindow = XConnection::Intern("WM_DELETE_WINDOW");
        m_hasXRes = XConnection::HasXRes();
    }
    ~Connection() { m_trap.reset(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Open() const { return m_display != nullptr; }

    std::vector<WindowId> TopLevelWindows() const {
        std::vector<WindowId> windows;
        const Window root = DefaultRootWindow(m_display);
        bool managed = false;
        if (auto stacking = Property(root, m_clientListStacking, XA_WINDOW)) {
            // Bottom-to-top, as the window manager publishes it.
            windows.assign(stacking->rbegin(), stacking->rend());
            managed = true;
        }
        if (!managed) {
            Window rootReturn = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(m_display, root, &rootReturn, &parent, &children, &count)) {
                XPtr<Window> owner(children);
                // Stacking order, last = topmost.
                for (unsigned int i = count; i > 0; --i)
                    windows.push_back(children[i - 1]);
            }
        }
        std::erase_if(windows, [this](WindowId window) { return !Counts(window); });
        return windows;
    }

    pid_t WindowProcessId(WindowId window) const {
        if (auto pid = Property(window, m_wmPid, XA_CARDINAL); pid && !pid->empty() && pid->front() > 0)
            return static_cast<pid_t>(pid->front());
        if (!m_hasXRes)
            return 0;
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (XRes()->XResQueryClientIds(m_display, 1, &spec, &count, &ids) != Success)
            return 0;
        pid_t pid = 0;
        for (long i = 0; i < count && pid <= 0; ++i)
            pid = XRes()->XResGetClientPid(&ids[i]);
        XRes()->XResClientIdsDestroy(count, ids);
        return pid > 0 ? pid : 0;
    }

    WindowId FindProcessWindow(pid_t pid) const {
        if (pid <= 0)
            return 0;
        return FindWindow([pid](pid_t owner) { return owner == pid; });
    }

    template <typename Owned> WindowId FindWindow(Owned owned) const {
        for (WindowId window : TopLevelWindows()) {
            const pid_t owner = WindowProcessId(window);
            if (owner > 0 && owned(owner))
                return window;
        }
        return 0;
    }

    // One window at a time, topmost first, until none is left (true) or the
    // time is up or giveUp says so (false).
    template <typename Find>
    bool CloseAll(Find find, int totalMs, int perWindowMs, const std::function<bool()>& giveUp = {}) const {
        const auto deadline = Clock::now() + milliseconds(std::max(totalMs, 0));
        for (;;) {
            const WindowId window = find();
            if (window == 0)
                return true;
            // Rounded up: rounded down, the last wait ended before the bound.
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            if (left <= milliseconds(0) || (giveUp && giveUp()))
                return false;
            CloseWindow(window, std::min(left, milliseconds(std::max(perWindowMs, 0))), giveUp);
        }
    }

    bool CloseWindow(WindowId window, milliseconds wait, const std::function<bool()>& giveUp = {}) const {
        if (TakesDeleteWindow(window)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = m_wmProtocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(m_wmDeleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(m_display, window, False, NoEventMask, &event);
        } else {
            XKillClient(m_display, window);
        }
        XSync(m_display, False);
        // X is asynchronous: the client acts on the request in its own time.
        const auto deadline = Clock::now() + wait;
        for (;;) {
            if (!Counts(window))
                return true;
            if (Clock::now() >= deadline || (giveUp && giveUp()))
                return false;
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

private:
    std::optional<std::vector<unsigned long>> Property(Window window, Atom property, Atom type) const {
        return ReadListProperty(m_display, window, property, type);
    }

    bool Counts(WindowId window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return false;
        if (attributes.map_state == IsViewable)
            return true;
        // A window manager unmaps minimized windows; they are still open.
        auto state = Property(window, m_wmState, m_wmState);
        return state && !state->empty() && state->front() == IconicState;
    }

    bool TakesDeleteWindow(WindowId window) const {
        Atom* protocols = nullptr;
        int count = 0;
        if (!XGetWMProtocols(m_display, window, &protocols, &count))
            return false;
        XPtr<Atom> owner(protocols);
        return std::find(protocols, protocols + count, m_wmDeleteWindow) != protocols + count;
    }

    Display* m_display;
    // Windows of other clients may vanish between any two requests.
    std::unique_ptr<XErrorTrap> m_trap;
    Atom m_clientListStacking = 0;
    Atom m_wmPid = 0;
    Atom m_wmState = 0;
    Atom m_wmProtocols = 0;
    Atom m_wmDeleteWindow = 0;
    bool m_hasXRes = false;
};

} // namespace

std::vector<WindowId> ProcessWindows::TopLevelWindows() {
    const Connection connection;
    return connection.Open() ? connection.TopLevelWindows() : std::vector<WindowId>{};
}

pid_t ProcessWindows::WindowProcessId(WindowId window) {
    const Connection connection;
    return connection.Open() && window != 0 ? connection.WindowProcessId(window) : 0;
}

WindowId ProcessWindows::FindProcessWindow(pid_t pid) {
    if (pid <= 0)
        return 0;
    const Connection connection;
    return connection.Open() ? connection.FindProcessWindow(pid) : 0;
}

bool ProcessWindows::CloseWindow(WindowId window, int waitMs) {
    const Connection connection;
    if (!connection.Open() || window == 0)
        return false;
    return connection.CloseWindow(window, milliseconds(std::max(waitMs, 0)));
}

bool ProcessWindows::CloseProcessWindows(pid_t pid, int totalMs, int perWindowMs) {
    if (pid <= 0)
        return true;
    const Connection connection;
    if (!connection.Open())
        return false;
    return connection.CloseAll([&] { return connection.FindProcessWindow(pid); }, totalMs, perWindowMs);
}

WindowId ProcessWindows::FindWindowOf(const std::function<bool(pid_t)>& owned) {
    const Connection connection;
    return connection.Open() ? connection.FindWindow(owned) : 0;
}

bool ProcessWindows::CloseWindowsUntilEnded(const std::function<bool(pid_t)>& owned,
                                            const std::function<bool()>& running, int totalMs, int perWindowMs,
                                            const std::function<bool()>& giveUp, int* asked) {
    const auto deadline = Clock::now() + milliseconds(std::max(totalMs, 0));
    const Connection connection;
    if (asked)
        *asked = 0;
    for (;;) {
        if (!running())
            return true;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds(0) || (giveUp && giveUp()))
            return false;
        if (const WindowId window = connection.Open() ? connection.FindWindow(owned) : 0) {
            if (asked)
                ++*asked;
            connection.CloseWindow(window, std::min(left, milliseconds(std::max(perWindowMs, 0))), giveUp);
        } else {
            // No window (yet): the program may still be starting, or saving.
            std::this_thread::sleep_for(std::min(left, milliseconds(20)));
        }
    }
}

} // namespace ludora::platform
