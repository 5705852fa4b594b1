/*
 * Runs the front end as a child process on a private X server and measures it from outside.
 * FrontEnd copies the executable into a scratch folder and spawns it with an XDG_RUNTIME_DIR of
 * its own. StartFocused waits for the main window through WaitForWindow and focuses it, and
 * StartWatched wraps that window in a RepaintWatch. KeysToIdle sends keys with XTest and uses
 * XDamage events together with the child's CPU clock to find when the work ended, while Snapshot
 * lets callers compare final pixels. Stage owns the Xvfb server, the display connection and the
 * scratch folder, and TimeBaseline times the C listing for comparison.
 */
#include "bench/FrontEndRun.h"

#include "bench/baseline_listroms.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XRandrModes.h"
#include "tests/support/XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Read by Start, which copies the parent's environment for the child.
extern char** environ;

namespace ludora::bench {

namespace {

// Pools for RomNames; the extension drawn decides whether a name matches the front end's masks.
const char* const Words[] = {"Super", "Mega",   "Dragon", "Quest",  "Street", "Fighter", "Kart",  "Star",
                             "Fox",   "Metal",  "Zero",   "Legend", "Castle", "Island",  "Racer", "Soccer",
                             "Night", "Shadow", "Bomber", "Puzzle", "Tennis", "Galaxy",  "Ninja", "Turbo"};
const char* const Regions[] = {"(U)", "(E)", "(J)", "(U) [!]", "(E) (M5)", "(J) [T+Eng]"};
const char* const Extensions[] = {".smc", ".SFC", ".zip", ".7z", ".txt", ".nfo", ".png", ".sav"};

// Polls every 10 ms, so a timeout of 10000 gives up to 1000 checks; true only once the child has
// been reaped.
bool Reap(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        usleep(10000);
    }
    return false;
}

// Installed by WaitForWindow so that an X error, such as a window vanishing while it is inspected,
// does not end the benchmark through Xlib's default handler.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    return Quantile(std::move(v), 0.5);
}

// Interpolates linearly between neighbours: with 5 values and fraction 0.1, at is 0.4, giving v[0]
// + 0.4 * (v[1] - v[0]). Empty input gives 0.
double Quantile(std::vector<double> v, double fraction) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(v.size() - 1);
    const size_t below = static_cast<size_t>(at);
    // Reached when fraction is 1 or there is a single value, because below + 1 is then the size.
    if (below + 1 >= v.size())
        return v.back();
    return v[below] + (v[below + 1] - v[below]) * (at - static_cast<double>(below));
}

// The same seed always gives the same names, and the index i makes every name unique even when the
// words repeat.
QStringList RomNames(int count, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](const auto& array) { return QString::fromLatin1(array[rng() % std::size(array)]); };
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = pick(Words) + " " + pick(Words);
        if (rng() % 3 == 0)
            name += " " + pick(Words);
        names << name + QString(" %1 ").arg(i) + pick(Regions) + pick(Extensions);
    }
    return names;
}

// Files that already exist are kept as they are, since there is no O_EXCL or O_TRUNC. Files made
// before a failure stay in place.
bool MakeRomFolder(const QString& folder, int count, unsigned seed) {
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray base = QFile::encodeName(folder) + "/";
    for (const QString& name : RomNames(count, seed)) {
        const int fd = open((base + QFile::encodeName(name)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        close(fd);
    }
    return true;
}

// The stale copy is removed first because QFile::copy does not overwrite. If the copy fails, m_exe
// stays empty and Start returns false. The runtime folder is made owner-only, as XDG_RUNTIME_DIR
// requires.
FrontEnd::FrontEnd(const QString& exe, const QString& folder) {
    const QString copy = folder + "/Ludora";
    QFile::remove(copy);
    if (QFile::copy(exe, copy))
        m_exe = QFile::encodeName(copy).toStdString();
    m_runtime = folder + "/runtime";
    QDir().mkpath(m_runtime);
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

FrontEnd::~FrontEnd() {
    Stop();
}

bool FrontEnd::Start() {
    if (m_exe.empty())
        return false;
    // The child gets the parent's environment minus any XDG_RUNTIME_DIR, then the private one.
    // envp points into env, so env must outlive the spawn.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(m_runtime).toStdString());
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // argv needs mutable strings, so it is built from a copy.
    std::string program = m_exe;
    char* argv[] = {program.data(), nullptr};
    // On failure m_pid is set back to -1 so that Pid and Stop see no child.
    if (posix_spawn(&m_pid, m_exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        m_pid = -1;
    return m_pid > 0;
}

// The child is always reaped here, after SIGTERM or, after 10 s, SIGKILL and a blocking wait.
// m_pid is reset, so repeated calls, including the destructor's, do nothing.
void FrontEnd::Stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    if (!Reap(m_pid, 10000)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

// Checks every 1 ms. When the child exits first, the WNOHANG wait reaps it and 0 is returned. when
// gets the moment the window was found.
unsigned long WaitForWindow(Display* d, pid_t pid, const QString& title, int timeoutMs, Clock::time_point* when) {
    XSetErrorHandler(IgnoreXErrors);
    const auto t0 = Clock::now();
    while (Ms(Clock::now() - t0) < timeoutMs) {
        if (const unsigned long w = test::FindViewableWindow(d, pid, title)) {
            if (when)
                *when = Clock::now();
            return w;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return 0;
        usleep(1000);
    }
    return 0;
}

namespace {

// CPU time of all threads of a process in one clock read: looked at every
// two milliseconds, it takes next to nothing from the process watched on a
// machine of few CPUs.
class CpuMeter {
public:
    // The CPU-time clock of another process; Ns gives -1 when it could not be obtained or read.
    explicit CpuMeter(pid_t pid) { m_valid = clock_getcpuclockid(pid, &m_clock) == 0; }

    long long Ns() const {
        timespec ts;
        if (!m_valid || clock_gettime(m_clock, &ts) != 0)
            return -1;
        return ts.tv_sec * 1000000000LL + ts.tv_nsec;
    }

private:
    clockid_t m_clock{};
    bool m_valid = false;
};

} // namespace

// Without the XDamage extension m_damage stays 0 and Valid is false. Raw rectangles report every
// damaged area, not only the first, and XSync makes the damage object exist before any keys are
// sent.
RepaintWatch::RepaintWatch(Display* d, unsigned long window, pid_t pid) : m_display(d), m_window(window), m_pid(pid) {
    int error = 0;
    if (!XDamageQueryExtension(d, &m_damageEvent, &error))
        return;
    m_damage = XDamageCreate(d, window, XDamageReportRawRectangles);
    XSync(d, False);
}

// XSync pushes the destroy request to the server before the caller goes on.
RepaintWatch::~RepaintWatch() {
    if (m_damage)
        XDamageDestroy(m_display, m_damage);
    XSync(m_display, False);
}

// Pending events are drained first, and keycodes are looked up before t0 so that neither is timed.
double RepaintWatch::KeysToIdle(const std::vector<unsigned long>& keysyms, int quietMs, int timeoutMs) {
    // Events of earlier work are not this work's.
    XSync(m_display, False);
    while (XPending(m_display)) {
        XEvent ev;
        XNextEvent(m_display, &ev);
    }
    std::vector<KeyCode> codes;
    for (unsigned long k : keysyms)
        codes.push_back(XKeysymToKeycode(m_display, k));
    CpuMeter meter(m_pid);
    long long cpu = meter.Ns();
    const auto t0 = Clock::now();
    for (KeyCode c : codes) {
        XTestFakeKeyEvent(m_display, c, True, CurrentTime);
        XTestFakeKeyEvent(m_display, c, False, CurrentTime);
    }
    XFlush(m_display);

    // lastBusy starts at t0, so the first quiet period is measured from the send.
    Clock::time_point lastRepaint{}, lastBusy = t0, lastSample = t0;
    bool repainted = false;
    pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
    constexpr double SampleMs = 2;
    for (;;) {
        // Wakes for the server's events at once, for the CPU clock only when due.
        poll(&pfd, 1, std::max(0, static_cast<int>(std::ceil(SampleMs - Ms(Clock::now() - lastSample)))));
        while (XPending(m_display)) {
            XEvent ev;
            XNextEvent(m_display, &ev);
            if (ev.type == m_damageEvent + XDamageNotify) {
                lastRepaint = Clock::now();
                repainted = true;
            }
        }
        const auto now = Clock::now();
        if (Ms(now - lastSample) >= SampleMs) {
            const long long nowCpu = meter.Ns();
            // Busy: on a CPU for more than half of the time since the last look.
            if (nowCpu - cpu > std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastSample).count() / 2)
                lastBusy = now;
            cpu = nowCpu;
            lastSample = now;
        }
        // The end is the later of the last repaint and the last busy moment. A result needs at
        // least one repaint, and a process that never falls quiet reaches the time-out.
        const auto end = std::max(repainted ? lastRepaint : t0, lastBusy);
        if (repainted && Ms(now - end) >= quietMs)
            return Ms(end - t0);
        if (Ms(now - t0) > timeoutMs)
            return -1;
    }
}

// The bytes include each row's padding (bytes_per_line times height), so two snapshots compare
// equal only at the same size. Any failure gives an empty vector.
std::vector<unsigned char> RepaintWatch::Snapshot() {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(m_display, m_window, &attrs))
        return {};
    XImage* image = XGetImage(m_display, m_window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<unsigned char> bytes(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}

// The server is declared before the folder, so it is destroyed after it.
struct Stage::Parts {
    test::XvfbServer xvfb{1920, 1200};
    QTemporaryDir dir;
};

Stage::Stage() {
    test::EnsureRuntimeDir();
    m_parts = std::make_unique<Parts>();
    if (!m_parts->xvfb.Running())
        return;
    test::AddOutputMode(1024, 768, 60);
    // Opens the display named by DISPLAY, and only when the server runs. The destructor closes it
    // before m_parts, and with it the server, is destroyed.
    m_display = XOpenDisplay(nullptr);
}

Stage::~Stage() {
    if (m_display)
        XCloseDisplay(m_display);
}

// Reports only the first failure, in the order server, connection, folder.
bool Stage::Ready() const {
    if (!m_parts->xvfb.Running())
        std::fprintf(stderr, "Xvfb did not start\n");
    else if (!m_display)
        std::fprintf(stderr, "cannot open the display\n");
    else if (!m_parts->dir.isValid())
        std::fprintf(stderr, "cannot make a scratch folder\n");
    else
        return true;
    return false;
}

QString Stage::Path(const QString& name) const {
    return m_parts->dir.filePath(name);
}

QString Stage::Folder() const {
    return m_parts->dir.path();
}

QString FrontEndPath(int argc, char** argv, const char* built) {
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(built);
}

unsigned long StartFocused(FrontEnd& frontEnd, Display* d) {
    if (!frontEnd.Start()) {
        std::fprintf(stderr, "cannot start the front end\n");
        return 0;
    }
    // Waits up to 30 s for the window with this exact title.
    const unsigned long window = WaitForWindow(d, frontEnd.Pid(), "Ludora - Quillmere", 30000, nullptr);
    if (!window) {
        std::fprintf(stderr, "the main window did not show\n");
        return 0;
    }
    XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    // Let the start's own work die down before anything is timed.
    usleep(1000000);
    return window;
}

// On failure the front end keeps running; stopping it is left to the FrontEnd's Stop or
// destructor.
std::unique_ptr<RepaintWatch> StartWatched(FrontEnd& frontEnd, Display* d) {
    const unsigned long window = StartFocused(frontEnd, d);
    if (!window)
        return nullptr;
    auto watch = std::make_unique<RepaintWatch>(d, window, frontEnd.Pid());
    if (!watch->Valid()) {
        std::fprintf(stderr, "no XDamage\n");
        return nullptr;
    }
    return watch;
}

// BaselineListRoms changes into folder, so the current folder is held open and restored with
// fchdir. Only the listing is timed, not the free. On failure listed gets -1 and BaselineFree has
// nothing to release.
double TimeBaseline(const QString& folder, long* listed) {
    static const char* const masks[] = {"*.smc", "*.sfc", "*.zip", "*.7z"};
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char** names = nullptr;
    const auto t0 = Clock::now();
    const long count = BaselineListRoms(QFile::encodeName(folder).constData(), masks, std::size(masks), &names);
    const double ms = Ms(Clock::now() - t0);
    BaselineFree(names, count);
    if (here >= 0) {
        if (fchdir(here) != 0)
            std::fprintf(stderr, "cannot go back to the folder the benchmark ran in\n");
        close(here);
    }
    if (listed)
        *listed = count;
    return ms;
}

} // namespace ludora::bench
