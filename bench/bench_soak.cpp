// A compressed week of one front end: launches and closes of the test
// emulator (by its windows and by the terminate way, two systems), picker
// openings on a 100,000-member set with an extraction every tenth, unplug
// and replug cycles of the joystick, type-ahead searches, and SIGTERM at the
// end. Every 50 events: resident memory, heap in use, open files, threads,
// zombie children and Temp. After the first block (the warm-up) open files,
// threads and zombies must stay flat and resident memory grow by at most
// 64 KiB.
//
// How it runs, and why: SDL's virtual joystick exists only in the process
// that attaches it, so the front end must run in the process that holds the
// stick. That process is this benchmark copied into the scratch folder (the
// front end's folder, with data.fdb and Temp beside it), running the front
// end's own main() from frontend/main.cpp on its main thread, untouched:
// splash, screen takeover, signal handling and event loop as shipped. A
// driver thread beside it acts only as a user would: keys through the X
// server (XTEST), the virtual stick, and what the X server shows (windows,
// their titles, the keyboard focus) to know when a step is done. The
// harness (Xvfb, the set, the database, sampling, the closing signal) is the
// parent process and reads the front end from outside, through /proc. The
// driver's own memory is counted too; it holds nothing from step to step.
//   bench_soak [--scale F] [--wrap "command args"]
// --scale multiplies every count (the full run takes about a quarter hour
// on two cores); --wrap starts the front end under a tool such as heaptrack.

#include "bench/FrontEndRun.h"
#include "tests/support/ConfigDatabase.h"
#include "tests/support/VirtualJoystick.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

int LudoraMain(int argc, char** argv);

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int Members = 100000;
constexpr int SampleEvery = 50;
constexpr int ExtractEvery = 10;
constexpr long TargetGrowthKb = 64;
// Descriptors the front end finds open: the driver's line to the harness.
constexpr int ToHarness = 3;
constexpr int FromHarness = 4;
// Joystick buttons (1..n) and their input state codes in CONFIG.
constexpr int EnterButton = 1;
constexpr int EscButton = 2;
constexpr int CloseButton = 5;
const char* const MainTitle = "Ludora - Quillmere";
const char* const PickerTitle = "Select ROM";

struct Counts {
    int launches = 500;
    int pickers = 300;
    int replugs = 100;
    int searches = 2000;
    int Total() const { return launches + pickers + replugs + searches; }
};

enum class Kind { Launch, Picker, Replug, Search };

// The events spread evenly: each next one is of the kind furthest behind
// its share, so every block of 50 holds some of each.
std::vector<Kind> Schedule(const Counts& counts) {
    const int totals[] = {counts.launches, counts.pickers, counts.replugs, counts.searches};
    int done[] = {0, 0, 0, 0};
    std::vector<Kind> events;
    for (int i = 0; i < counts.Total(); ++i) {
        int best = -1;
        double bestShare = 2;
        for (int k = 0; k < 4; ++k) {
            if (done[k] >= totals[k])
                continue;
            const double share = static_cast<double>(done[k] + 1) / totals[k];
            if (share < bestShare) {
                best = k;
                bestShare = share;
            }
        }
        ++done[best];
        events.push_back(static_cast<Kind>(best));
    }
    return events;
}

// ---------------------------------------------------------------------------
// The front end's process: the driver thread.

// What the X server shows, asked over xcb: a request about a window that has
// just gone comes back as an error value, not through Xlib's process-wide
// error handler, which the front end's own code sets while it works.
class ScreenView {
public:
    ScreenView() : m_c(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_pidAtom = Atom("_NET_WM_PID");
        m_nameAtom = Atom("_NET_WM_NAME");
        m_utf8 = Atom("UTF8_STRING");
    }
    ~ScreenView() { xcb_disconnect(m_c); }
    ScreenView(const ScreenView&) = delete;
    ScreenView& operator=(const ScreenView&) = delete;
    bool Ok() const { return !xcb_connection_has_error(m_c) && m_root != 0; }

    pid_t Pid(xcb_window_t w) {
        std::string value = Property(w, m_pidAtom, XCB_ATOM_CARDINAL);
        uint32_t pid = 0;
        if (value.size() >= sizeof pid)
            std::memcpy(&pid, value.data(), sizeof pid);
        return static_cast<pid_t>(pid);
    }
    std::string Name(xcb_window_t w) { return Property(w, m_nameAtom, m_utf8); }

    // The top-level window of pid titled name that is viewable; 0 if none.
    xcb_window_t Find(pid_t pid, const char* name) {
        xcb_generic_error_t* error = nullptr;
        auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), &error);
        std::free(error);
        if (!tree)
            return 0;
        xcb_window_t found = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            if (Viewable(children[i]) && Pid(children[i]) == pid && Name(children[i]) == name)
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    // The top-level window that has the keyboard, and its process; 0 when
    // none has it.
    xcb_window_t Focus(pid_t* owner) {
        *owner = 0;
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), &error);
        std::free(error);
        if (!reply)
            return 0;
        xcb_window_t w = reply->focus;
        std::free(reply);
        for (int depth = 0; depth < 8 && w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != m_root; ++depth) {
            if (const pid_t pid = Pid(w)) {
                *owner = pid;
                return w;
            }
            auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), &error);
            std::free(error);
            if (!tree)
                return 0;
            w = tree->parent;
            std::free(tree);
        }
        return 0;
    }

    bool GiveFocus(xcb_window_t w) {
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_set_input_focus_checked(m_c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME));
        const bool ok = error == nullptr;
        std::free(error);
        return ok;
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }
    bool Viewable(xcb_window_t w) {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), &error);
        std::free(error);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }
    std::string Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, type, 0, 64), &error);
        std::free(error);
        if (!reply)
            return {};
        std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0, m_nameAtom = 0, m_utf8 = 0;
};

// Keys as a keyboard would type them, through the X server's test extension.
// XTEST requests cannot fail, so this Xlib connection never meets an error.
class Keyboard {
public:
    Keyboard() : m_d(XOpenDisplay(nullptr)) {}
    ~Keyboard() {
        if (m_d)
            XCloseDisplay(m_d);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    bool Ok() const { return m_d != nullptr; }

    void Type(std::initializer_list<KeySym> keys) {
        for (KeySym key : keys) {
            const KeyCode code = XKeysymToKeycode(m_d, key);
            XTestFakeKeyEvent(m_d, code, True, CurrentTime);
            XTestFakeKeyEvent(m_d, code, False, CurrentTime);
        }
        XSync(m_d, False);
        // Each key is a user's key: the front end handles it before the next.
        std::this_thread::sleep_for(milliseconds(30));
    }

private:
    Display* m_d;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// Whether a child of this process is alive (a zombie is not).
bool LiveChild() {
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    const pid_t self = getpid();
    bool live = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char stat[512];
        const ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0)
            continue;
        stat[n] = 0;
        const char* after = std::strrchr(stat, ')');
        char state = 0;
        int parent = 0;
        if (after && std::sscanf(after + 1, " %c %d", &state, &parent) == 2 && parent == self && state != 'Z' &&
            state != 'X') {
            live = true;
            break;
        }
    }
    closedir(proc);
    return live;
}

class Driver {
public:
    Driver(const Counts& counts, std::unique_ptr<ludora::test::VirtualJoystick>& stick)
        : m_counts(counts), m_stick(stick) {}

    // Runs the whole week; false after telling the harness what failed.
    bool Run() {
        if (!m_view.Ok() || !m_keys.Ok())
            return Fail("no connection to the X server");
        Send("P %d\n", static_cast<int>(m_self));
        // The splash takes its 3 s first.
        if (!WaitFor([this] { return (m_main = m_view.Find(m_self, MainTitle)) != 0; }, 60000))
            return Fail("the main window did not show");
        // Nobody hands the keyboard to a new window without a window manager.
        m_view.GiveFocus(m_main);
        if (!WaitForFocus(m_main, 5000))
            return Fail("the main window did not take the keyboard");
        std::this_thread::sleep_for(milliseconds(1000));
        if (!Sample())
            return false;

        const std::vector<Kind> events = Schedule(m_counts);
        for (size_t i = 0; i < events.size(); ++i) {
            bool ok = false;
            switch (events[i]) {
            case Kind::Launch:
                ok = Launch(m_done[0] % 2 == 0);
                break;
            case Kind::Picker:
                ok = Picker(m_done[1] % ExtractEvery == 0);
                break;
            case Kind::Replug:
                ok = Replug();
                break;
            case Kind::Search:
                ok = Search();
                break;
            }
            if (!ok)
                return false;
            ++m_done[static_cast<int>(events[i])];
            if ((i + 1) % SampleEvery == 0 || i + 1 == events.size()) {
                if (!Sample())
                    return false;
            }
        }
        Send("D\n");
        return true;
    }

private:
    template <typename... Args> void Send(const char* format, Args... args) {
        char line[128];
        const int n = std::snprintf(line, sizeof line, format, args...);
        if (n > 0 && write(ToHarness, line, static_cast<size_t>(std::min<int>(n, sizeof line - 1))) < 0)
            std::perror("soak driver");
    }

    bool Fail(const char* what) {
        const std::string line = "F event " + std::to_string(m_done[0] + m_done[1] + m_done[2] + m_done[3] + 1) +
                                 ": " + what + "\n";
        if (write(ToHarness, line.data(), line.size()) < 0)
            std::perror("soak driver");
        return false;
    }

    // Settled: the toolkit frees a closed picker once the loop is back.
    bool Sample() {
        std::this_thread::sleep_for(milliseconds(400));
        const struct mallinfo2 heap = mallinfo2();
        Send("S %d %d %d %d %zu\n", m_done[0], m_done[1], m_done[2], m_done[3], heap.uordblks / 1024);
        char ack = 0;
        return read(FromHarness, &ack, 1) == 1;
    }

    bool WaitForFocus(xcb_window_t window, int timeoutMs) {
        return WaitFor(
            [&] {
                pid_t owner = 0;
                return m_view.Focus(&owner) == window;
            },
            timeoutMs);
    }

    // Until the emulator's window has the keyboard; its process is told the harness.
    bool EmulatorShown() {
        pid_t owner = 0;
        if (m_view.Focus(&owner) == 0 || owner == m_self)
            return false;
        Send("E %d\n", static_cast<int>(owner));
        return true;
    }

    // The close button, then the keyboard back on back and no emulator left.
    bool CloseEmulator(xcb_window_t back) {
        if (!Press(CloseButton, [&] {
                pid_t owner = 0;
                return m_view.Focus(&owner) == back;
            }))
            return Fail("the keyboard did not come back after the close");
        if (!WaitFor([] { return !LiveChild(); }, 30000))
            return Fail("the emulator was still running after the close");
        return true;
    }

    // A stick button held until what it does shows, as a user holds it
    // while the machine is slow: the front end polls the stick every 50 ms
    // and a press it never saw down did nothing. The release is held as long.
    bool Press(int button, const std::function<bool()>& done) {
        m_stick->SetButton(button, true);
        const bool ok = WaitFor(done, 60000);
        m_stick->SetButton(button, false);
        std::this_thread::sleep_for(milliseconds(150));
        return ok;
    }

    // From the systems list: the system, its first game started by the
    // stick, closed by the stick, back to the systems list.
    bool Launch(bool first) {
        m_keys.Type({static_cast<KeySym>(first ? XK_Home : XK_End), XK_Return, XK_Home});
        if (!Press(EnterButton, [this] { return EmulatorShown(); }))
            return Fail("the emulator's window did not get the keyboard");
        if (!CloseEmulator(m_main))
            return false;
        m_keys.Type({XK_Escape});
        return true;
    }

    // The set (the first system's last game) opened by the stick; a member
    // started and closed when asked; the picker closed by the stick.
    bool Picker(bool extract) {
        m_keys.Type({XK_Home, XK_Return, XK_End});
        xcb_window_t picker = 0;
        if (!Press(EnterButton, [&] { return (picker = m_view.Find(m_self, PickerTitle)) != 0; }))
            return Fail("the picker did not show");
        if (!WaitForFocus(picker, 10000))
            return Fail("the picker did not take the keyboard");
        if (extract) {
            m_keys.Type({XK_Return});
            if (!WaitFor([this] { return EmulatorShown(); }, 30000))
                return Fail("the emulator's window did not get the keyboard");
            if (!CloseEmulator(picker))
                return false;
        }
        if (!Press(EscButton, [&] { return m_view.Find(m_self, PickerTitle) == 0; }))
            return Fail("the picker did not close");
        if (!WaitForFocus(m_main, 10000))
            return Fail("the main window did not get the keyboard back from the picker");
        m_keys.Type({XK_Escape});
        return true;
    }

    // Unplugged for a few ticks, then a new stick; the next launch or
    // picker shows that the front end uses it.
    bool Replug() {
        m_stick.reset();
        std::this_thread::sleep_for(milliseconds(200));
        m_stick = std::make_unique<ludora::test::VirtualJoystick>(2, 12, 1);
        if (!m_stick->Valid())
            return Fail("the virtual joystick could not be plugged in again");
        std::this_thread::sleep_for(milliseconds(200));
        return true;
    }

    // A system picked by typing the start of its name.
    bool Search() {
        if (m_done[3] % 2 == 0)
            m_keys.Type({XK_b, XK_e});
        else
            m_keys.Type({XK_a, XK_l});
        return true;
    }

    const Counts m_counts;
    std::unique_ptr<ludora::test::VirtualJoystick>& m_stick;
    ScreenView m_view;
    Keyboard m_keys;
    const pid_t m_self = getpid();
    xcb_window_t m_main = 0;
    int m_done[4] = {0, 0, 0, 0};
};

int RunFrontEnd(int argc, char** argv) {
    // The driver's Xlib connection lives on another thread than the front end's.
    XInitThreads();
    Counts counts;
    if (argc < 6)
        return 1;
    counts.launches = std::atoi(argv[2]);
    counts.pickers = std::atoi(argv[3]);
    counts.replugs = std::atoi(argv[4]);
    counts.searches = std::atoi(argv[5]);
    // Plugged in before the front end looks for a stick, as at a cabinet's start.
    auto stick = std::make_unique<ludora::test::VirtualJoystick>(2, 12, 1);
    if (!stick->Valid())
        return 1;
    std::atomic<bool> finished = false;
    std::thread driver([&] {
        Driver(counts, stick).Run();
        finished = true;
    });
    char* args[] = {argv[0], nullptr};
    const int status = LudoraMain(1, args);
    if (!finished) {
        // The driver may be waiting on the harness, which is ending us.
        std::fflush(nullptr);
        std::_Exit(status == 0 ? 1 : status);
    }
    driver.join();
    stick.reset();
    return status;
}

// ---------------------------------------------------------------------------
// The harness: the stage, the front end's process, the samples.

struct Sample {
    int launches = 0, pickers = 0, replugs = 0, searches = 0;
    long rssKb = 0, heapKb = 0;
    int files = 0, threads = 0, zombies = 0, tempEntries = 0;
    long tempKb = 0;
    int Events() const { return launches + pickers + replugs + searches; }
};

long StatusField(pid_t pid, const char* name) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(static_cast<qsizetype>(std::strlen(name))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int ZombieChildren(pid_t pid) {
    int zombies = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file("/proc/" + entry + "/stat");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid && fields[0] == "Z")
            ++zombies;
    }
    return zombies;
}

void MeasureTemp(const QString& temp, Sample& s) {
    QDirIterator it(temp, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    qint64 bytes = 0;
    while (it.hasNext()) {
        it.next();
        ++s.tempEntries;
        bytes += it.fileInfo().isSymLink() ? 0 : it.fileInfo().size();
    }
    s.tempKb = static_cast<long>((bytes + 1023) / 1024);
}

bool MakeSet(const QString& staging, const QString& archive) {
    if (!ludora::bench::MakeRomFolder(staging, Members, 7))
        return false;
    // A member with content, first in name order, so what is extracted has a size.
    QFile first(staging + "/!First Member (E).smc");
    if (!first.open(QIODevice::WriteOnly) || first.write(QByteArray(48 * 1024, 'x')) != 48 * 1024)
        return false;
    first.close();
    QProcess pack;
    pack.setWorkingDirectory(staging);
    pack.start("7z", {"a", "-bso0", "-bsp0", archive, "*"});
    const bool ok = pack.waitForFinished(600000) && pack.exitCode() == 0;
    QDir(staging).removeRecursively();
    return ok;
}

// The front end's process, its lines to the harness and what it started.
class FrontEndProcess {
public:
    ~FrontEndProcess() { Kill(); }

    bool Start(const std::vector<std::string>& command, const QString& runtime, const QString& log) {
        int toHarness[2], fromHarness[2];
        if (pipe2(toHarness, O_CLOEXEC) != 0 || pipe2(fromHarness, O_CLOEXEC) != 0)
            return false;
        m_in = toHarness[0];
        m_out = fromHarness[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toHarness[1], ToHarness);
        posix_spawn_file_actions_adddup2(&actions, fromHarness[0], FromHarness);
        posix_spawn_file_actions_addopen(&actions, 2, QFile::encodeName(log).constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + QFile::encodeName(runtime).toStdString());
        std::vector<char*> envp, argv;
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = command;
        for (std::string& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const int error = posix_spawnp(&m_spawned, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(toHarness[1]);
        close(fromHarness[0]);
        if (error != 0)
            m_spawned = -1;
        return m_spawned > 0;
    }

    // The next line from the driver; empty on time-out or its end.
    std::string ReadLine(int timeoutMs) {
        const auto end = Clock::now() + milliseconds(timeoutMs);
        for (;;) {
            if (const size_t nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            pollfd pfd{m_in, POLLIN, 0};
            if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0)
                return {};
            char chunk[256];
            const ssize_t n = read(m_in, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    void Ack() {
        if (write(m_out, "k", 1) != 1)
            std::perror("soak harness");
    }

    // The process the front end runs in (a wrapper's child under --wrap).
    pid_t FrontEndPid() const { return m_frontEnd; }
    void SetFrontEndPid(pid_t pid) { m_frontEnd = pid; }
    void AddEmulator(pid_t pid) { m_emulators.push_back(pid); }

    // Its exit status as a shell reports it; -1 on time-out.
    int Wait(int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(m_spawned, &status, WNOHANG) == m_spawned) {
                m_spawned = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    // After a failure: the front end and every emulator group it started.
    void Kill() {
        if (m_spawned > 0) {
            kill(m_frontEnd > 0 ? m_frontEnd : m_spawned, SIGKILL);
            kill(m_spawned, SIGKILL);
            waitpid(m_spawned, nullptr, 0);
            m_spawned = -1;
        }
        for (pid_t emulator : m_emulators)
            kill(-emulator, SIGKILL);
        m_emulators.clear();
        if (m_in >= 0)
            close(m_in);
        if (m_out >= 0)
            close(m_out);
        m_in = m_out = -1;
    }

private:
    pid_t m_spawned = -1;
    pid_t m_frontEnd = -1;
    int m_in = -1, m_out = -1;
    std::string m_buffer;
    std::vector<pid_t> m_emulators;
};

void PrintLogTail(const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    std::fprintf(stderr, "the front end's last lines:\n");
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 15); i < lines.size(); ++i)
        std::fprintf(stderr, "  %s\n", lines[i].constData());
}

int RunHarness(int argc, char** argv) {
    double scale = 1;
    Counts counts;
    std::vector<std::string> wrap;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &counts.launches, &counts.pickers, &counts.replugs,
                            &counts.searches) != 4) {
                std::fprintf(stderr, "--counts takes LAUNCHES,PICKERS,REPLUGS,SEARCHES\n");
                return 1;
            }
        } else if (std::strcmp(argv[i], "--wrap") == 0 && i + 1 < argc) {
            for (const QString& word : QString::fromLocal8Bit(argv[++i]).split(' ', Qt::SkipEmptyParts))
                wrap.push_back(word.toStdString());
        } else {
            std::fprintf(stderr, "usage: bench_soak [--scale F] [--counts L,P,R,S] [--wrap \"command args\"]\n");
            return 1;
        }
    }
    if (!(scale > 0)) {
        std::fprintf(stderr, "--scale needs a number above 0\n");
        return 1;
    }
    auto scaled = [scale](int n) { return n <= 0 ? 0 : std::max(1, static_cast<int>(std::lround(n * scale))); };
    counts = {scaled(counts.launches), scaled(counts.pickers), scaled(counts.replugs), scaled(counts.searches)};

    const ludora::bench::Stage stage;
    if (!stage.Ready())
        return 1;
    const QString alpha = stage.Path("roms/alpha/");
    const QString beta = stage.Path("roms/beta/");
    QDir().mkpath(alpha);
    QDir().mkpath(beta);
    for (const QString& game : {alpha + "Alpha Game.smc", beta + "Beta Game.smc"}) {
        QFile file(game);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'g')) != 4096)
            return 1;
    }
    if (!MakeSet(stage.Path("members"), alpha + "Big Set.7z")) {
        std::fprintf(stderr, "7z could not pack the set\n");
        return 1;
    }
    ludora::test::ConfigRow config;
    config.joyEnter = 3 + EnterButton;
    config.joyEsc = 3 + EscButton;
    config.joyClose = 3 + CloseButton;
    const QString emulator = "\"" + QStringLiteral(LUDORA_TESTEMU_PATH) + "\"";
    try {
        ludora::test::MakeDatabase(stage.Path("data.fdb"), config,
                                   {{"Alpha", "*.smc", emulator, alpha, alpha, 1},
                                    {"Beta", "*.smc", emulator, beta, beta, 0}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }
    // This program, copied where the front end expects data.fdb beside it.
    const QString copy = stage.Path("Ludora");
    if (!QFile::copy(QStringLiteral("/proc/self/exe"), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "cannot copy the benchmark into %s\n", qPrintable(copy));
        return 1;
    }
    const QString runtime = stage.Path("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = stage.Path("frontend.log");

    std::vector<std::string> command = wrap;
    for (const std::string& word : {copy.toStdString(), std::string("--front-end"), std::to_string(counts.launches),
                                    std::to_string(counts.pickers), std::to_string(counts.replugs),
                                    std::to_string(counts.searches)})
        command.push_back(word);
    FrontEndProcess frontEnd;
    if (!frontEnd.Start(command, runtime, log)) {
        std::fprintf(stderr, "cannot start the front end\n");
        return 1;
    }
    const auto t0 = Clock::now();
    std::vector<Sample> samples;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        frontEnd.Kill();
        PrintLogTail(log);
        return 1;
    };
    for (;;) {
        // A picker opening over the big set under a tool may take long.
        const std::string line = frontEnd.ReadLine(wrap.empty() ? 180000 : 1800000);
        if (line.empty())
            return fail("the front end stopped answering");
        if (line[0] == 'P') {
            frontEnd.SetFrontEndPid(std::atoi(line.c_str() + 2));
        } else if (line[0] == 'E') {
            frontEnd.AddEmulator(std::atoi(line.c_str() + 2));
        } else if (line[0] == 'F') {
            return fail(line.substr(2));
        } else if (line[0] == 'S') {
            Sample s;
            std::sscanf(line.c_str() + 2, "%d %d %d %d %ld", &s.launches, &s.pickers, &s.replugs, &s.searches,
                        &s.heapKb);
            const pid_t pid = frontEnd.FrontEndPid();
            s.rssKb = StatusField(pid, "VmRSS:");
            s.threads = static_cast<int>(StatusField(pid, "Threads:"));
            s.files = static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries |
                                                                                                 QDir::NoDotAndDotDot |
                                                                                                 QDir::System)
                                           .size());
            s.zombies = ZombieChildren(pid);
            MeasureTemp(stage.Path("Temp"), s);
            samples.push_back(s);
            std::fprintf(stderr, "\r%d of %d events", s.Events(), counts.Total());
            frontEnd.Ack();
        } else if (line[0] == 'D') {
            break;
        }
    }
    std::fprintf(stderr, "\n");
    // The end of the week: a termination signal, as a session's end sends.
    kill(frontEnd.FrontEndPid(), SIGTERM);
    const int status = frontEnd.Wait(30000);
    const double minutes = std::chrono::duration<double>(Clock::now() - t0).count() / 60;
    if (status < 0)
        return fail("the front end did not end within 30 s of SIGTERM");
    frontEnd.Kill();
    if (wrap.empty() && status != 128 + SIGTERM) {
        PrintLogTail(log);
        std::fprintf(stderr, "the front end ended with %d after SIGTERM, not %d\n", status, 128 + SIGTERM);
        return 1;
    }

    std::printf("a compressed week of one front end: %d launches and closes (half by the windows, half by the "
                "terminate way), %d picker openings over a %d-member set (an extraction every %dth), %d replugs, "
                "%d type-ahead searches; %.1f min\n",
                counts.launches, counts.pickers, Members, ExtractEvery, counts.replugs, counts.searches, minutes);
    std::printf("%6s %6s %6s %6s %6s | %8s %8s %5s %7s %7s %6s %6s\n", "events", "launch", "picker", "replug",
                "search", "RSS KiB", "heap KiB", "files", "threads", "zombies", "Temp n", "Temp KiB");
    for (const Sample& s : samples)
        std::printf("%6d %6d %6d %6d %6d | %8ld %8ld %5d %7d %7d %6d %6ld\n", s.Events(), s.launches, s.pickers,
                    s.replugs, s.searches, s.rssKb, s.heapKb, s.files, s.threads, s.zombies, s.tempEntries,
                    s.tempKb);
    if (samples.size() < 3) {
        std::fprintf(stderr, "too few samples to judge\n");
        return 1;
    }
    // samples[0] is before the first event; samples[1] ends the warm-up.
    const Sample& warm = samples[1];
    const Sample& last = samples.back();
    // Flat: never above the warm-up's figure. Fewer is no leak: Qt's pool
    // lets an idle worker thread (and its event descriptor) go after 30 s.
    bool flat = true;
    for (size_t i = 1; i < samples.size(); ++i)
        flat = flat && samples[i].files <= warm.files && samples[i].threads <= warm.threads &&
               samples[i].zombies == 0;
    const long growth = last.rssKb - warm.rssKb;
    std::printf("after the warm-up (%d events) to the end (%d events):\n", warm.Events(), last.Events());
    std::printf("  resident memory %+ld KiB (target <= %ld KiB), %.2f KiB per launch cycle\n", growth,
                TargetGrowthKb, static_cast<double>(growth) / std::max(1, last.launches - warm.launches));
    std::printf("  heap in use %+ld KiB, open files %+d, threads %+d, zombies %d, Temp %+d entries %+ld KiB\n",
                last.heapKb - warm.heapKb, last.files - warm.files, last.threads - warm.threads, last.zombies,
                last.tempEntries - warm.tempEntries, last.tempKb - warm.tempKb);
    std::printf("  exit status after SIGTERM: %d\n", status);
    const bool ok = flat && growth <= TargetGrowthKb;
    std::printf("open files, threads and zombies %s; resident memory %s\n", flat ? "flat" : "NOT FLAT",
                growth <= TargetGrowthKb ? "ok" : "OVER");
    return ok ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--front-end") == 0)
        return RunFrontEnd(argc, argv);
    return RunHarness(argc, argv);
}
