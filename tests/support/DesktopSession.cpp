/*
 * Runs a desktop on the test X server: openbox and a tint2 panel are started as child processes
 * under a temporary XDG config home. The constructor waits until the manager answers and the
 * panel's dock is viewable, and only then publishes the session through the static pointer that
 * Current returns. Failure explains a session that did not come up, using the children's logs. The
 * free functions read or drive the server state the tests check: docks, focus owner, a window's
 * geometry and hints, stacking order, activation and screen pixels. Each opens and closes its own
 * Display connection, so calls need no setup and share no X state.
 */
#include "tests/support/DesktopSession.h"

#include "platform/WindowManager.h"

#include "platform/XErrorTrap.h"
#include "platform/XProperties.h"
#include "platform/XWindowTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ludora::test {

namespace {

// Set only once both children are up, and cleared only by the destructor of that same session.
DesktopSession* s_current = nullptr;

// A plain panel: a task list on a flat background, on top of normal windows
// and reserving its strip, as a cabinet desktop sets it up.
const char* const PanelConfig = R"(# Background 1: the panel
rounded = 0
border_width = 0
background_color = #ff00ff 100
border_color = #000000 0

panel_items = T
panel_size = 100% 30
panel_margin = 0 0
panel_padding = 0 0 0
panel_background_id = 1
panel_position = bottom center horizontal
panel_layer = top
panel_monitor = all
autohide = 0
strut_policy = follow_size
panel_dock = 0
taskbar_mode = single_desktop
taskbar_background_id = 0
task_background_id = 0
task_active_background_id = 0
task_text = 1
task_icon = 0
)";

pid_t Spawn(const QList<QByteArray>& argv, const QByteArray& configHome, const QByteArray& logPath) {
    // Everything is made before the fork: the child of a threaded process
    // must not allocate before exec.
    // Nothing shared with the sessions of tests running beside this one, and
    // no wait on a session bus that the panel does not need.
    const QList<QByteArray> own = {"XDG_CONFIG_HOME=" + configHome, "XDG_CACHE_HOME=" + configHome,
                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + configHome + "/no-bus"};
    // The environment is this process's own minus the three variables that are replaced, followed
    // by the replacements. The pointers stay valid in the child because own, env and args are all
    // copied into it by fork.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("XDG_CACHE_HOME=") &&
            !entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))
            env.push_back(*e);
    }
    for (const QByteArray& e : own)
        env.push_back(const_cast<char*>(e.constData()));
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);

    // From here on the child calls only prctl, open, dup2, execvpe and _exit.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The kernel sends SIGTERM when the forking thread ends, so a test process that dies takes its
    // panel and manager with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int devnull = open("/dev/null", O_RDONLY);
    const int log = open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(devnull, 0);
    // stdout and stderr go to the log file, or to /dev/null when the log cannot be opened.
    dup2(log >= 0 ? log : devnull, 1);
    dup2(log >= 0 ? log : devnull, 2);
    execvpe(args[0], args.data(), env.data());
    // 127 is the usual status for a command that could not be run.
    _exit(127);
}

// Asks politely first: SIGTERM, then up to 50 checks 100 ms apart (5 s). After that it sends
// SIGKILL and waits blocking. pid becomes -1 so that a second End does nothing.
void End(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The predicate is tried before any sleep, so a condition that already holds returns at once. The
// result is false once more than timeoutMs have passed.
template <typename Pred> bool Poll(Pred pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool ManagerAnswers() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool ok = false;
    {
        platform::XErrorTrap trap(d);
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        // The window manager is taken to be up when the root's _NET_SUPPORTING_WM_CHECK names
        // exactly one window whose own property names that same window. The trap absorbs errors
        // when the named window no longer exists.
        const auto root = platform::ReadListProperty(d, DefaultRootWindow(d), check, XA_WINDOW);
        if (root && root->size() == 1) {
            const auto self = platform::ReadListProperty(d, root->front(), check, XA_WINDOW);
            ok = self && self->size() == 1 && self->front() == root->front();
        }
    }
    XCloseDisplay(d);
    return ok;
}

} // namespace

DesktopSession::DesktopSession() {
    // Every early return leaves m_running false and s_current unset. Failure then reports the step
    // from which child pids exist.
    if (!m_config.isValid())
        return;
    const QString rcPath = m_config.filePath("tint2rc");
    QFile rc(rcPath);
    if (!rc.open(QIODevice::WriteOnly) || rc.write(PanelConfig) < 0)
        return;
    rc.close();
    const QByteArray home = QFile::encodeName(m_config.path());
    m_openbox = Spawn({"openbox", "--sm-disable"}, home, QFile::encodeName(m_config.filePath("openbox.log")));
    // The manager gets 20 s to answer before tint2 is started at all.
    if (m_openbox <= 0 || !Poll(ManagerAnswers, 20000))
        return;
    // tint2 now and then stalls at start on a busy machine; a second one,
    // started by PID after the first is ended, comes up.
    for (int attempt = 0; attempt < 2 && !m_running; ++attempt) {
        End(m_tint2);
        m_tint2 = Spawn({"tint2", "-c", QFile::encodeName(rcPath)}, home,
                        QFile::encodeName(m_config.filePath("tint2.log")));
        if (m_tint2 <= 0)
            return;
        // The panel counts as up only when a viewable dock window carries _NET_WM_PID equal to
        // this tint2's pid, so other dock windows are ignored.
        m_running = Poll(
            [this] {
                const auto docks = DockWindows();
                return std::any_of(docks.begin(), docks.end(),
                                   [this](const DockState& dock) { return dock.pid == m_tint2 && dock.viewable; });
            },
            attempt == 0 ? 10000 : 20000);
    }
    if (m_running)
        s_current = this;
}

QString DesktopSession::Failure() const {
    if (m_running)
        return {};
    QString text = m_openbox <= 0   ? QStringLiteral("openbox did not start")
                   : m_tint2 <= 0 ? QStringLiteral("openbox did not answer as a window manager")
                                  : QStringLiteral("tint2 showed no panel");
    // Both logs are appended whenever they can be read, whichever step failed.
    for (const char* log : {"openbox.log", "tint2.log"}) {
        QFile file(m_config.filePath(QString::fromLatin1(log)));
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral("\n--- %1:\n%2").arg(QString::fromLatin1(log), QString::fromLocal8Bit(file.readAll()));
    }
    return text;
}

DesktopSession::~DesktopSession() {
    if (s_current == this)
        s_current = nullptr;
    // The panel is ended before the window manager.
    End(m_tint2);
    End(m_openbox);
}

DesktopSession* DesktopSession::Current() {
    return s_current;
}

// One entry per top-level or framed window whose _NET_WM_WINDOW_TYPE includes DOCK. The pid is 0
// unless the window carries exactly one _NET_WM_PID value.
std::vector<DockState> DockWindows() {
    std::vector<DockState> docks;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return docks;
    {
        // Windows of other clients may vanish while we look.
        platform::XErrorTrap trap(d);
        const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
        const Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
        for (Window w : platform::TopLevelAndFramedWindows(d)) {
            const auto types = platform::ReadListProperty(d, w, type, XA_ATOM);
            if (!types || std::find(types->begin(), types->end(), dock) == types->end())
                continue;
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(d, w, &attrs))
                continue;
            int x = 0, y = 0;
            Window child;
            // Translating the origin to the root gives the position on screen even when the window
            // sits inside a frame.
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            const auto pid = platform::ReadListProperty(d, w, wmPid, XA_CARDINAL);
            docks.push_back({w, QRect(x, y, attrs.width, attrs.height), attrs.map_state == IsViewable,
                             pid && pid->size() == 1 ? static_cast<pid_t>(pid->front()) : 0});
        }
    }
    XCloseDisplay(d);
    return docks;
}

bool AnyDockViewable() {
    const auto docks = DockWindows();
    return std::any_of(docks.begin(), docks.end(), [](const DockState& dock) { return dock.viewable; });
}

bool PanelShownAcross(int screenWidth) {
    const DesktopSession* session = DesktopSession::Current();
    if (!session)
        return false;
    // The window manager keeps a dock window of its own, unmapped while empty.
    std::vector<DockState> panel = DockWindows();
    // Only the docks of this session's tint2 remain.
    std::erase_if(panel, [session](const DockState& dock) { return dock.pid != session->PanelPid(); });
    // Every one of them must be viewable and exactly as wide as the screen; for a 1024-pixel
    // screen each must be 1024 wide. No docks at all counts as not shown.
    return !panel.empty() && std::all_of(panel.begin(), panel.end(), [screenWidth](const DockState& dock) {
        return dock.viewable && dock.geometry.width() == screenWidth;
    });
}

pid_t FocusOwnerPid() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    pid_t pid = 0;
    {
        platform::XErrorTrap trap(d);
        const Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        Window w = focus;
        // Walks from the focus window up through its parents until one carries a _NET_WM_PID,
        // because focus may rest on a window without it. The walk stops at None, PointerRoot or
        // the root window, and it returns 0 then.
        while (w != 0 && w != PointerRoot && w != DefaultRootWindow(d) && pid == 0) {
            if (const auto p = platform::ReadListProperty(d, w, wmPid, XA_CARDINAL); p && p->size() == 1)
                pid = static_cast<pid_t>(p->front());
            Window root, parent, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d, w, &root, &parent, &children, &n))
                break;
            if (children)
                XFree(children);
            w = parent;
        }
    }
    XCloseDisplay(d);
    return pid;
}

std::optional<ManagedWindow> DescribeWindow(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return std::nullopt;
    std::optional<ManagedWindow> out;
    {
        platform::XErrorTrap trap(d);
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, window, &attrs)) {
            ManagedWindow w;
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            w.client = QRect(x, y, attrs.width, attrs.height);
            w.frame = w.client;
            const auto extents =
                platform::ReadListProperty(d, window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL);
            if (extents && extents->size() == 4) {
                w.framed = true;
                // left, right, top, bottom
                w.frame.adjust(-static_cast<int>((*extents)[0]), -static_cast<int>((*extents)[2]),
                               static_cast<int>((*extents)[1]), static_cast<int>((*extents)[3]));
            }
            XSizeHints hints{};
            long supplied = 0;
            if (XGetWMNormalHints(d, window, &hints, &supplied)) {
                if (hints.flags & PMinSize)
                    w.minSize = QSize(hints.min_width, hints.min_height);
                if (hints.flags & PMaxSize)
                    w.maxSize = QSize(hints.max_width, hints.max_height);
            }
            Window owner = 0;
            if (XGetTransientForHint(d, window, &owner))
                w.transientFor = owner;
            auto names = [&](const char* property) {
                QStringList list;
                const auto atoms = platform::ReadListProperty(d, window, XInternAtom(d, property, False), XA_ATOM);
                // A missing property yields an empty list.
                for (unsigned long atom : atoms.value_or(std::vector<unsigned long>{})) {
                    if (char* name = XGetAtomName(d, atom)) {
                        list << QString::fromLatin1(name);
                        XFree(name);
                    }
                }
                return list;
            };
            w.state = names("_NET_WM_STATE");
            w.allowed = names("_NET_WM_ALLOWED_ACTIONS");
            // Any X error trapped while reading, such as the window vanishing partway, discards
            // the whole description.
            if (!trap.Failed())
                out = w;
        }
    }
    XCloseDisplay(d);
    return out;
}

std::vector<unsigned long> StackingTopFirst() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {};
    std::vector<unsigned long> stack =
        platform::ReadListProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False),
                                   XA_WINDOW)
            .value_or(std::vector<unsigned long>{});
    XCloseDisplay(d);
    // _NET_CLIENT_LIST_STACKING lists windows bottom to top, so reversing it puts the topmost
    // first.
    std::reverse(stack.begin(), stack.end());
    return stack;
}

unsigned long FocusWindow() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    Window focus = 0;
    int revert = 0;
    // The raw focus value is returned, which may be None (0) or PointerRoot rather than a client
    // window.
    XGetInputFocus(d, &focus, &revert);
    XCloseDisplay(d);
    return focus;
}

bool RequestActivation(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // as a pager, which managers obey at once
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
    // The manager handles its requests in turn, and whether it refused the
    // activation shows nowhere: the answer to a later request, frame extents
    // for a window of our own, says it is done with this one.
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSync(d, False);
    // True once the manager answers the probe's frame-extents request within the wait given, which
    // means it has handled the activation sent before it. The probe is destroyed either way.
    const bool handled = platform::WindowManager::RequestFrameExtents(probe, 5000).has_value();
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    return handled;
}

int CountScreenPixels(const QRect& area, const QColor& colour) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    int count = 0;
    XImage* image = nullptr;
    {
        // An area reaching off the screen is refused, not fatal.
        platform::XErrorTrap trap(d);
        // The trap absorbs the error from an area outside the screen. The image is then null, and
        // the count stays 0.
        image = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), area.width(), area.height(), AllPlanes, ZPixmap);
    }
    if (image) {
        // The colour is packed as 0xRRGGBB and compared with the low 24 bits of each pixel;
        // (255,0,255) gives 0xFF00FF.
        const unsigned long wanted =
            (static_cast<unsigned long>(colour.red()) << 16) | (colour.green() << 8) | colour.blue();
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if ((XGetPixel(image, x, y) & 0xFFFFFF) == wanted)
                    ++count;
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return count;
}

} // namespace ludora::test
