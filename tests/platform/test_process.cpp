#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/FileNames.h"
#include "platform/KeyboardFocus.h"
#include "platform/ProcessActivation.h"
#include "platform/ProcessTree.h"
#include "platform/ProcessWindows.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowManager.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xlib last: its macros (Status) break Qt headers that follow.
#include "platform/XWindowTree.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace ludora::platform;
using ludora::test::ReadTestEmuLog;
using ludora::test::TestEmuLog;
using ludora::test::WaitFor;

// Every socket this program connects, an X connection among them: counted
// here, on the way to the C library's own (the test exports its symbols).
std::atomic<int> Connects{0};
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    ++Connects;
    return real(fd, address, length);
}

namespace {

const QString kTestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);

// The fields of /proc/<pid>/stat after the command name; empty when gone.
QList<QByteArray> StatFields(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ');
}

// Ended means gone or a zombie: a zombie is dead, only not collected.
bool Ended(pid_t pid) {
    const auto fields = StatFields(pid);
    return fields.isEmpty() || fields[0] == "Z";
}

std::set<pid_t> OwnChildren() {
    std::set<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok)
            continue;
        const auto fields = StatFields(pid);
        if (fields.size() > 1 && fields[1].toInt() == getpid())
            children.insert(pid);
    }
    return children;
}

std::vector<WindowId> WindowsOf(pid_t pid) {
    std::vector<WindowId> windows;
    for (WindowId window : ProcessWindows::TopLevelWindows()) {
        if (ProcessWindows::WindowProcessId(window) == pid)
            windows.push_back(window);
    }
    return windows;
}

bool HasProperty(WindowId window, const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int count = 0;
    Atom* properties = XListProperties(display, window, &count);
    const Atom wanted = XInternAtom(display, name, False);
    const bool found = std::find(properties, properties + count, wanted) != properties + count;
    if (properties)
        XFree(properties);
    XCloseDisplay(display);
    return found;
}

// Bottom to top, mapped or not.
std::vector<WindowId> RootChildren() {
    std::vector<WindowId> windows;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return windows;
    windows = ChildWindows(display, DefaultRootWindow(display));
    XCloseDisplay(display);
    return windows;
}

// Publishes a client list the way a window manager would (bottom to top);
// an empty list removes it again.
void SetClientListStacking(const std::vector<WindowId>& bottomToTop) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom property = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    if (bottomToTop.empty()) {
        XDeleteProperty(display, DefaultRootWindow(display), property);
    } else {
        std::vector<unsigned long> items(bottomToTop.begin(), bottomToTop.end());
        XChangeProperty(display, DefaultRootWindow(display), property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }
    XSync(display, False);
    XCloseDisplay(display);
}

void RaiseWindow(WindowId window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XRaiseWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_logPath = m_dir.filePath(QStringLiteral("emu.log"));
        setenv("LUDORA_TESTEMU_LOG", QFile::encodeName(m_logPath).constData(), 1);
    }

    void TearDown() override {
        ProcessActivation::Cancel();
        m_process.TerminateGroup();
        EXPECT_TRUE(!m_process.Valid() || WaitFor([this] { return m_process.HasExited(); }));
        for (const char* name : kOptions)
            unsetenv(name);
        unsetenv("LUDORA_TESTEMU_LOG");
    }

    // Starts the test emulator with the given options and waits for its log.
    std::optional<TestEmuLog> StartEmu(const QStringList& arguments,
                                       const std::vector<std::pair<const char*, const char*>>& options = {},
                                       const QString& workingDir = {}) {
        QFile::remove(m_logPath);
        for (const auto& [name, value] : options)
            setenv(name, value, 1);
        const bool started = m_process.Start(arguments, workingDir.isEmpty() ? m_dir.path() : workingDir);
        for (const auto& [name, value] : options)
            unsetenv(name);
        if (!started)
            return std::nullopt;
        return ReadTestEmuLog(m_logPath, 10000);
    }

    std::vector<WindowId> WaitForWindows(size_t count) {
        std::vector<WindowId> windows;
        WaitFor([&] {
            windows = WindowsOf(m_process.ProcessId());
            return windows.size() == count;
        });
        return windows;
    }

    static constexpr const char* kOptions[] = {
        "LUDORA_TESTEMU_WINDOWS", "LUDORA_TESTEMU_IGNORE_CLOSE", "LUDORA_TESTEMU_EXIT_AFTER_MS", "LUDORA_TESTEMU_CHILD",
        "LUDORA_TESTEMU_BARE",    "LUDORA_TESTEMU_ON_TERM",      "LUDORA_TESTEMU_IGNORE_TERM"};
    QTemporaryDir m_dir;
    QString m_logPath;
    ChildProcess m_process;
};

TEST_F(ProcessTest, GamePathArrivesAsOneByteExactArgument) {
    // Names a shell would expand, split or run, plus bytes that are no UTF-8.
    const QByteArray folder = QFile::encodeName(m_dir.path()) + "/Ro ms \xff/";
    const QByteArray name = "-Super 'Game' $(touch pwned) `touch pwned` ; & | * ~ <x> \xfe\xc3(E).smc";
    const QByteArray workingDir = QFile::encodeName(m_dir.path()) + "/work dir \xe9";
    // QTemporaryDir cannot remove names that are not text.
    struct Folder {
        QByteArray path;
        bool made;
        ~Folder() { rmdir(path.constData()); }
    };
    const Folder folders[] = {{folder, mkdir(folder.constData(), 0700) == 0},
                              {workingDir, mkdir(workingDir.constData(), 0700) == 0}};
    ASSERT_TRUE(folders[0].made && folders[1].made);

    struct Case {
        const char* what;
        QStringList arguments;
        QList<QByteArray> expected;
    };
    const QString launchLine = "\"" + kTestEmu + "\" --fullscreen \"" + DecodeFileName(folder + name) + "\"";
    const Case cases[] = {
        {"direct", {kTestEmu, DecodeFileName(folder + name + "\"q\"")}, {folder + name + "\"q\""}},
        {"launch line", SplitCommandLine(launchLine), {"--fullscreen", folder + name}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto log = StartEmu(c.arguments, {{"LUDORA_TESTEMU_EXIT_AFTER_MS", "0"}}, DecodeFileName(workingDir));
        ASSERT_TRUE(log);
        EXPECT_EQ(log->pid, m_process.ProcessId());
        EXPECT_EQ(log->args, c.expected);
        EXPECT_EQ(log->cwd, workingDir);
        EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
    }
    EXPECT_FALSE(QFile::exists(DecodeFileName(workingDir + "/pwned")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

TEST_F(ProcessTest, ChildGetsOwnSessionNullStdioAndNoOtherDescriptors) {
    // A descriptor without close-on-exec that a careless start would hand on.
    const int leaked = open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaked, 3);
    setenv("LUDORA_PROBE", "42", 1);
    const bool started = m_process.Start({QStringLiteral("sleep"), QStringLiteral("30")}, m_dir.path());
    unsetenv("LUDORA_PROBE");
    close(leaked);
    ASSERT_TRUE(started);
    const pid_t pid = m_process.ProcessId();
    // Start() may return while the kernel is still inside exec; once sleep
    // sleeps, exec is over and the descriptors are final.
    ASSERT_TRUE(WaitFor([pid] {
        const auto fields = StatFields(pid);
        return !fields.isEmpty() && fields[0] == "S";
    }));

    const QDir fdDir(QStringLiteral("/proc/%1/fd").arg(pid));
    EXPECT_EQ(fdDir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), (QStringList{"0", "1", "2"}));
    for (const char* fd : {"0", "1", "2"})
        EXPECT_EQ(QFile::symLinkTarget(fdDir.filePath(fd)), QStringLiteral("/dev/null")) << fd;

    const auto fields = StatFields(pid);
    ASSERT_GT(fields.size(), 3);
    EXPECT_EQ(fields[2].toInt(), pid) << "process group";
    EXPECT_EQ(fields[3].toInt(), pid) << "session";

    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    EXPECT_TRUE(environ.readAll().split('\0').contains("LUDORA_PROBE=42"));
}

TEST_F(ProcessTest, FailedStartLeavesNothingBehind) {
    QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString missing = m_dir.filePath(QStringLiteral("missing"));
    struct Case {
        const char* what;
        QStringList arguments;
        QString workingDir;
    };
    const Case cases[] = {
        {"program path missing", {missing}, m_dir.path()},
        {"program not in PATH", {QStringLiteral("ludora-no-such-program")}, m_dir.path()},
        {"program not executable", {plain.fileName()}, m_dir.path()},
        {"program is a folder", {m_dir.path()}, m_dir.path()},
        {"no arguments", {}, m_dir.path()},
        {"empty program", {QString()}, m_dir.path()},
        {"empty working dir", {kTestEmu}, QString()},
        {"missing working dir", {kTestEmu}, missing},
        {"working dir is a file", {kTestEmu}, plain.fileName()},
    };
    const std::set<pid_t> before = OwnChildren();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess process;
        EXPECT_FALSE(process.Start(c.arguments, c.workingDir));
        EXPECT_FALSE(process.Valid());
        EXPECT_EQ(process.ProcessId(), 0);
        EXPECT_FALSE(process.TerminateGroup());
        EXPECT_EQ(OwnChildren(), before);
    }
    EXPECT_FALSE(QFile::exists(m_logPath));
}

TEST_F(ProcessTest, FindsTheProcessWindowWithoutWindowManager) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("/roms/game.smc")}));
    const pid_t pid = m_process.ProcessId();
    ASSERT_TRUE(WaitFor([pid] { return ProcessWindows::FindProcessWindow(pid) != 0; }));
    const WindowId window = ProcessWindows::FindProcessWindow(pid);
    EXPECT_EQ(ProcessWindows::WindowProcessId(window), pid);
    // The toolkit's unmapped helper windows are not counted.
    EXPECT_EQ(WindowsOf(pid), std::vector<WindowId>{window});

    EXPECT_EQ(ProcessWindows::FindProcessWindow(0), 0u);
    EXPECT_EQ(ProcessWindows::FindProcessWindow(getpid()), 0u);
    EXPECT_TRUE(ProcessWindows::CloseProcessWindows(0));
    EXPECT_EQ(ProcessWindows::WindowProcessId(0), 0);
}

// A game is watched ten times a second: a connection per look would be
// hundreds an evening.
TEST_F(ProcessTest, WindowServicesConnectOnceForAllTheirCalls) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("/roms/game.smc")}));
    const pid_t pid = m_process.ProcessId();
    ASSERT_TRUE(WaitFor([pid] { return ProcessWindows::FindProcessWindow(pid) != 0; }));
    const int before = Connects;
    for (int i = 0; i < 5; ++i) {
        const WindowId window = ProcessWindows::FindWindowOf([pid](pid_t owner) { return owner == pid; });
        EXPECT_NE(window, 0u);
        EXPECT_EQ(ProcessWindows::WindowProcessId(window), pid);
        EXPECT_FALSE(WindowManager::Running());
        EXPECT_TRUE(KeyboardFocus::Give(window));
        EXPECT_EQ(KeyboardFocus::Current(), window);
    }
    EXPECT_EQ(Connects - before, 0);
}

// Once the window has shown, only the X server's events tell the watch of a
// change: the window going, and the keyboard falling to no window.
TEST_F(ProcessTest, WatchFollowsTheShownWindowThroughTheServersEvents) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("/roms/game.smc")}));
    int gone = 0;
    bool ended = false;
    ProcessActivation::Watch([this](pid_t pid) { return m_process.Owns(pid); },
                             [this] { return m_process.GroupAlive(); }, [&] { ++gone; }, [&] { ended = true; });
    const std::vector<WindowId> windows = WaitForWindows(1);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return KeyboardFocus::Current() == windows[0]; })) << "keyboard not given";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return KeyboardFocus::Current() == windows[0]; })) << "keyboard not given back";
    XUnmapWindow(display, windows[0]);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return gone == 1; })) << "unmap not seen";
    XMapWindow(display, windows[0]);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return KeyboardFocus::Current() == windows[0]; })) << "shown again, no keyboard";
    XCloseDisplay(display);
    m_process.TerminateGroup();
    EXPECT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_EQ(gone, 2);
    EXPECT_FALSE(ProcessActivation::Watching());
}

TEST_F(ProcessTest, ClosesEveryWindowTopmostFirstAndTheProcessEnds) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("game.smc")}, {{"LUDORA_TESTEMU_WINDOWS", "3"}}));
    std::vector<WindowId> windows = WaitForWindows(3);
    ASSERT_EQ(windows.size(), 3u);
    // Stacking, not creation order, decides: lift the bottom one to the top.
    const WindowId bottom = windows.back();
    RaiseWindow(bottom);
    ASSERT_TRUE(WaitFor([&] { return WindowsOf(m_process.ProcessId()).front() == bottom; }));
    windows = WindowsOf(m_process.ProcessId());

    EXPECT_TRUE(ProcessWindows::CloseProcessWindows(m_process.ProcessId()));
    EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
    const auto log = ReadTestEmuLog(m_logPath, 1000);
    ASSERT_TRUE(log);
    EXPECT_EQ(std::vector<WindowId>(log->closedWindows.begin(), log->closedWindows.end()), windows);
}

TEST_F(ProcessTest, WindowManagerStackingListWinsOverTheTree) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("game.smc")}, {{"LUDORA_TESTEMU_WINDOWS", "3"}}));
    const std::vector<WindowId> byTree = WaitForWindows(3);
    ASSERT_EQ(byTree.size(), 3u);
    // Every root child, unmapped helpers included, listed in the opposite of
    // the tree's order: the list alone must decide.
    std::vector<WindowId> list = RootChildren();
    std::reverse(list.begin(), list.end());
    SetClientListStacking(list);
    EXPECT_EQ(WindowsOf(m_process.ProcessId()), std::vector<WindowId>(byTree.rbegin(), byTree.rend()));
    EXPECT_EQ(ProcessWindows::FindProcessWindow(m_process.ProcessId()), byTree.back());
    SetClientListStacking({});
    EXPECT_EQ(WindowsOf(m_process.ProcessId()), byTree);
}

// Plain Xlib programs set neither property: the owner comes from the server,
// and closing falls back to cutting the client's connection.
TEST_F(ProcessTest, WindowWithoutPidOrDeleteProtocolIsFoundAndClosed) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("game.smc")}, {{"LUDORA_TESTEMU_BARE", "1"}}));
    const std::vector<WindowId> windows = WaitForWindows(1);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_FALSE(HasProperty(windows[0], "_NET_WM_PID"));
    ASSERT_FALSE(HasProperty(windows[0], "WM_PROTOCOLS"));
    EXPECT_EQ(ProcessWindows::FindProcessWindow(m_process.ProcessId()), windows[0]);

    EXPECT_TRUE(ProcessWindows::CloseWindow(windows[0], 5000));
    EXPECT_EQ(ProcessWindows::FindProcessWindow(m_process.ProcessId()), 0u);
    // Its X connection is gone, and with it the toolkit's will to live.
    EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
}

TEST_F(ProcessTest, IgnoredCloseEndsAtTheBoundThenTerminateEndsIt) {
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("game.smc")}, {{"LUDORA_TESTEMU_IGNORE_CLOSE", "1"}}));
    ASSERT_EQ(WaitForWindows(1).size(), 1u);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ProcessWindows::CloseProcessWindows(m_process.ProcessId(), 1000, 200));
    EXPECT_GE(timer.elapsed(), 1000);
    // The loop must give up near its bound, not keep the caller waiting.
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_FALSE(m_process.HasExited());
    EXPECT_TRUE(m_process.TerminateGroup());
    EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
}

// Every way of closing gives the program the gentlest ending it answers:
// its windows, or SIGTERM, and SIGKILL only when it ignored that too. (Before
// the case below, whose signal stays requested for the rest of the run.)
TEST_F(ProcessTest, CloseEndsAsGentlyAsTheProgramAllows) {
    using Ending = ChildProcess::Ending;
    using Mode = ChildProcess::CloseMode;
    struct Case {
        const char* what;
        Mode mode;
        std::vector<std::pair<const char*, const char*>> options;
        Ending ending;
        bool leftOnSigterm;
    };
    const Case cases[] = {
        {"window way, window closes", Mode::ByWindows, {{"LUDORA_TESTEMU_ON_TERM", "1"}}, Ending::ByWindows, false},
        {"window way, window ignored, leaves on SIGTERM",
         Mode::ByWindows,
         {{"LUDORA_TESTEMU_IGNORE_CLOSE", "1"}, {"LUDORA_TESTEMU_ON_TERM", "1"}},
         Ending::BySigterm,
         true},
        {"terminate way, leaves on SIGTERM",
         Mode::Terminate,
         {{"LUDORA_TESTEMU_ON_TERM", "1"}},
         Ending::BySigterm,
         true},
        {"terminate way, SIGTERM ignored",
         Mode::Terminate,
         {{"LUDORA_TESTEMU_IGNORE_TERM", "1"}},
         Ending::BySigkill,
         false},
        {"window way, both ignored",
         Mode::ByWindows,
         {{"LUDORA_TESTEMU_IGNORE_CLOSE", "1"}, {"LUDORA_TESTEMU_IGNORE_TERM", "1"}},
         Ending::BySigkill,
         false},
    };
    // Long enough for a just-started program to answer its window.
    constexpr int Bound = 3000;
    constexpr int Grace = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("game.smc")}, c.options));
        ASSERT_EQ(WaitForWindows(1).size(), 1u);
        const ChildProcess::CloseResult result = m_process.Close(c.mode, Bound, Grace);
        EXPECT_EQ(result.ending, c.ending);
        EXPECT_LT(result.elapsedMs, Bound + Grace + 1000);
        if (c.ending == Ending::BySigkill) {
            EXPECT_GE(result.elapsedMs, Grace);
        }
        EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }, 5000));
        const auto log = ReadTestEmuLog(m_logPath, 0);
        ASSERT_TRUE(log);
        EXPECT_EQ(log->leftOnSigterm, c.leftOnSigterm);
        EXPECT_FALSE(m_process.GroupAlive());
        EXPECT_EQ(m_process.Close(c.mode, Bound, Grace).ending, Ending::NotRunning) << "a second close finds nothing";
    }
}

// A program that takes two seconds after SIGTERM to write its saves is given
// them unless told otherwise.
TEST_F(ProcessTest, DefaultGraceLetsAProgramTakeTwoSecondsToLeave) {
    ASSERT_TRUE(
        m_process.Start({"sh", "-c", "trap 'sleep 2; exit 0' TERM; while :; do sleep 0.1; done"}, m_dir.path()));
    // Until the trap is set: the shell has started its first sleep.
    ASSERT_TRUE(WaitFor([this] { return !ChildrenOf(m_process.ProcessId()).empty(); }));
    const ChildProcess::CloseResult result = m_process.Close(ChildProcess::CloseMode::Terminate, 0);
    EXPECT_EQ(result.ending, ChildProcess::Ending::BySigterm) << "killed after " << result.elapsedMs << " ms";
    EXPECT_GE(result.elapsedMs, 2000);
}

// By its windows, a close is done when the whole group has ended, not when no
// window is left: a program without a window (yet), or a process of the
// group that outlives the windows, gets SIGTERM at the bound.
TEST_F(ProcessTest, CloseByWindowsIsDoneWhenTheGroupHasEnded) {
    using Ending = ChildProcess::Ending;
    const QString lateWindow = QStringLiteral("sleep 1; exec \"$0\" game.smc");
    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<std::pair<const char*, const char*>> options;
        Ending ending;
        bool windowAsked;
        // Before this the process had not ended.
        int notBeforeMs = 0;
    };
    const Case cases[] = {
        {"no window ever", {"sh", "-c", "exec sleep 30", "sh"}, {}, Ending::BySigterm, false},
        {"window shows after the close began", {"sh", "-c", lateWindow, kTestEmu}, {}, Ending::ByWindows, true},
        {"a process of the group outlives the windows",
         {kTestEmu, "game.smc"},
         {{"LUDORA_TESTEMU_CHILD", "1"}},
         Ending::BySigterm,
         true},
        // Its main thread is gone (a zombie leader in /proc), the process not.
        {"the main thread leaves before the process",
         {kTestEmu, "game.smc"},
         {{"LUDORA_TESTEMU_LINGER_MS", "1500"}},
         Ending::ByWindows,
         true,
         1500},
    };
    constexpr int Bound = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_logPath);
        for (const auto& [name, value] : c.options)
            setenv(name, value, 1);
        const bool started = m_process.Start(c.arguments, m_dir.path());
        for (const auto& [name, value] : c.options)
            unsetenv(name);
        ASSERT_TRUE(started);
        if (c.options.empty()) {
            QThread::msleep(100);
        } else {
            ASSERT_EQ(WaitForWindows(1).size(), 1u);
        }
        const ChildProcess::CloseResult result = m_process.Close(ChildProcess::CloseMode::ByWindows, Bound, 600);
        EXPECT_EQ(result.ending, c.ending) << result.elapsedMs << " ms";
        if (c.ending == Ending::BySigterm) {
            EXPECT_GE(result.elapsedMs, Bound);
            EXPECT_EQ(result.cause, ChildProcess::Cause::BoundPassed);
        }
        EXPECT_GE(result.elapsedMs, c.notBeforeMs);
        EXPECT_EQ(result.windowsAsked > 0, c.windowAsked);
        EXPECT_FALSE(m_process.GroupAlive());
        EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }, 5000));
        const auto log = ReadTestEmuLog(m_logPath, c.windowAsked ? 1000 : 0);
        EXPECT_EQ(log && !log->closedWindows.isEmpty(), c.windowAsked);
        if (log && log->childPid > 0) {
            EXPECT_TRUE(WaitFor([&] { return StatFields(log->childPid).isEmpty(); })) << "not ended and collected";
        }
    }
}

// A wrapper that starts the emulator in a session of its own, and waits for
// it or leaves at once: the emulator and its child are still ours, its
// window is found and asked, and SIGTERM reaches it; once ended they are
// collected here. (The child outlives the window: by windows, SIGTERM at
// the bound ends it.)
TEST_F(ProcessTest, DescendantInASessionOfItsOwnIsFoundAndClosed) {
    using Ending = ChildProcess::Ending;
    using Mode = ChildProcess::CloseMode;
    struct Case {
        const char* what;
        const char* script;
        Mode mode;
        Ending ending;
    };
    const Case cases[] = {
        {"waiting wrapper, by windows", "setsid \"$0\" game.smc & wait", Mode::ByWindows, Ending::BySigterm},
        {"waiting wrapper, terminated", "setsid \"$0\" game.smc & wait", Mode::Terminate, Ending::BySigterm},
        {"wrapper gone, by windows", "setsid \"$0\" game.smc &", Mode::ByWindows, Ending::BySigterm},
        {"wrapper gone, terminated", "setsid \"$0\" game.smc &", Mode::Terminate, Ending::BySigterm},
        // Started once the group has been quiet for a while.
        {"late start, waiting wrapper", "sleep 2; setsid \"$0\" game.smc & wait", Mode::ByWindows, Ending::BySigterm},
        {"late start, wrapper gone", "sleep 2; setsid \"$0\" game.smc &", Mode::Terminate, Ending::BySigterm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto log = StartEmu({"sh", "-c", c.script, kTestEmu},
                                  {{"LUDORA_TESTEMU_ON_TERM", "1"}, {"LUDORA_TESTEMU_CHILD", "1"}});
        ASSERT_TRUE(log);
        ASSERT_NE(log->pid, m_process.ProcessId());
        ASSERT_EQ(StatFields(log->pid).value(3).toInt(), log->pid) << "not in a session of its own";
        ASSERT_TRUE(WaitFor([&] { return !WindowsOf(log->pid).empty(); }));
        EXPECT_TRUE(WaitFor([&] { return m_process.Owns(log->pid) && m_process.Owns(log->childPid); }));
        EXPECT_TRUE(WaitFor([&] {
            return ProcessWindows::FindWindowOf([&](pid_t pid) { return m_process.Owns(pid); }) ==
                   WindowsOf(log->pid).front();
        }));
        EXPECT_TRUE(m_process.GroupAlive());
        EXPECT_EQ(m_process.Close(c.mode, 1500, 2000).ending, c.ending);
        EXPECT_FALSE(m_process.GroupAlive());
        const auto closed = ReadTestEmuLog(m_logPath, 0);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->leftOnSigterm, c.mode == Mode::Terminate) << "SIGTERM came after it had left";
        EXPECT_EQ(closed->closedWindows.size(), c.mode == Mode::ByWindows ? 1 : 0);
        for (const pid_t pid : {log->pid, log->childPid})
            EXPECT_TRUE(WaitFor([pid] { return StatFields(pid).isEmpty(); })) << pid << " not ended and collected";
        EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
    }
}

// A pid is signalled only while it names the process that was seen.
TEST_F(ProcessTest, SignalIfSameSparesAProcessStartedLater) {
    ASSERT_TRUE(m_process.Start({QStringLiteral("sleep"), QStringLiteral("30")}, m_dir.path()));
    const pid_t pid = m_process.ProcessId();
    const auto stat = ReadProcessStat(pid);
    ASSERT_TRUE(stat);
    EXPECT_FALSE(SignalIfSame(pid, stat->start + 1, SIGKILL));
    EXPECT_FALSE(Ended(pid));
    EXPECT_TRUE(SignalIfSame(pid, stat->start, SIGKILL));
    EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
    EXPECT_FALSE(SignalIfSame(pid, stat->start, SIGKILL)) << "signalled after it was collected";
}

// The program is told to end while an emulator ignores the request to close:
// the wait gives way at once instead of lasting to its bound, and the whole
// group (the emulator and the child it started) is ended, not left behind.
TEST_F(ProcessTest, TerminationSignalCutsTheCloseShortAndEndsTheGroup) {
    TerminationSignals::Install();
    const auto log = StartEmu({kTestEmu, QStringLiteral("game.smc")},
                              {{"LUDORA_TESTEMU_IGNORE_CLOSE", "1"}, {"LUDORA_TESTEMU_CHILD", "1"}});
    ASSERT_TRUE(log);
    ASSERT_GT(log->childPid, 0);
    ASSERT_EQ(WaitForWindows(1).size(), 1u);
    std::thread signaller([] {
        QThread::msleep(500);
        kill(getpid(), SIGTERM);
    });
    QElapsedTimer timer;
    timer.start();
    constexpr int Bound = 60000;
    m_process.Close(ChildProcess::CloseMode::ByWindows, Bound);
    const qint64 elapsed = timer.elapsed();
    signaller.join();
    EXPECT_TRUE(TerminationSignals::Requested());
    EXPECT_LT(elapsed, Bound / 2) << "the close waited for its bound after the signal";
    EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
    EXPECT_TRUE(WaitFor([&] { return StatFields(log->childPid).isEmpty(); })) << "the emulator's child was left behind";

    // Once the program is leaving, the windows are not asked at all.
    ASSERT_TRUE(StartEmu({kTestEmu, QStringLiteral("game.smc")}, {{"LUDORA_TESTEMU_ON_TERM", "1"}}));
    ASSERT_EQ(WaitForWindows(1).size(), 1u);
    const ChildProcess::CloseResult result = m_process.Close(ChildProcess::CloseMode::ByWindows, Bound);
    EXPECT_EQ(result.ending, ChildProcess::Ending::BySigterm);
    EXPECT_EQ(result.cause, ChildProcess::Cause::Leaving);
    const auto second = ReadTestEmuLog(m_logPath, 0);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->closedWindows.isEmpty() && second->refusedWindows.isEmpty()) << "a window was asked";
    EXPECT_TRUE(second->leftOnSigterm);
}

TEST_F(ProcessTest, TerminateGroupEndsLeaderAndItsChild) {
    struct Case {
        const char* what;
        const char* exitAfterMs;
    };
    // The second case covers a launcher that has already exited, leaving the
    // real emulator running in its group.
    for (const Case& c : {Case{"leader running", "-1"}, Case{"leader exited", "200"}}) {
        SCOPED_TRACE(c.what);
        const auto log = StartEmu({kTestEmu, QStringLiteral("game.smc")},
                                  {{"LUDORA_TESTEMU_CHILD", "1"}, {"LUDORA_TESTEMU_EXIT_AFTER_MS", c.exitAfterMs}});
        ASSERT_TRUE(log);
        ASSERT_GT(log->childPid, 0);
        if (QByteArray(c.exitAfterMs) != "-1") {
            ASSERT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
        }
        EXPECT_FALSE(Ended(log->childPid));
        EXPECT_TRUE(m_process.TerminateGroup());
        EXPECT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
        // Orphaned, the child comes to us and is collected.
        EXPECT_TRUE(WaitFor([&] { return StatFields(log->childPid).isEmpty(); }));
        EXPECT_FALSE(m_process.TerminateGroup());
    }
}

TEST_F(ProcessTest, EndedChildIsReapedAndTerminateIsHarmless) {
    ASSERT_TRUE(m_process.Start({QStringLiteral("true")}, m_dir.path()));
    const pid_t pid = m_process.ProcessId();
    ASSERT_TRUE(WaitFor([this] { return m_process.HasExited(); }));
    EXPECT_TRUE(StatFields(pid).isEmpty());
    EXPECT_FALSE(m_process.TerminateGroup());
    EXPECT_EQ(m_process.ProcessId(), pid);

    // Released, the process runs on and is still collected when it ends.
    ChildProcess released;
    ASSERT_TRUE(released.Start({QStringLiteral("sleep"), QStringLiteral("0.3")}, m_dir.path()));
    const pid_t releasedPid = released.ProcessId();
    released.Release();
    EXPECT_FALSE(released.Valid());
    EXPECT_FALSE(Ended(releasedPid));
    EXPECT_TRUE(WaitFor([releasedPid] { return StatFields(releasedPid).isEmpty(); }));
}

} // namespace

int main(int argc, char** argv) {
    return ludora::test::RunTestsOnXvfb(argc, argv, 1280, 800, [&] {
        // The emulator inherits our environment; it must be a real X client.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Without a session bus the emulator's toolkit forks a helper to
        // look for one as its window shows; a case that ends the emulator's
        // group at that moment would find the helper orphaned here. A bus
        // address that fails at once forks nothing.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        // The window watch needs an event loop.
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
