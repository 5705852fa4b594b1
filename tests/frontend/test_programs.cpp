// The real programs as separate processes: the instance guard between them,
// what one configures and the other uses, the front end's shutdown on a
// signal at any moment, and its recovery from a predecessor that was killed.
#include "tests/support/FormFixture.h"

#include "platform/DisplayMode.h"
#include "platform/DisplayModeRecord.h"
#include "platform/DockPanels.h"
#include "platform/FolderTree.h"
#include "platform/KeyboardFocus.h"
#include "platform/UniqueFd.h"
#include "tests/support/ArchiveFiles.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XRandrModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ludora;
using namespace ludora::test;

namespace {

const QString BinDir = QStringLiteral(LUDORA_BIN_DIR);
const QString TestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);

int ScreenWidth() {
    const auto mode = platform::DisplayMode::Current();
    return mode ? mode->width : 0;
}

class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        for (const char* name : {"Ludora", "LudoraConfig"})
            ASSERT_TRUE(QFile::copy(BinDir + "/" + name, m_dir.filePath(name)));
        ConfigRow config;
        MakeDatabase(m_dir.filePath("data.fdb"), config, {});
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    }
    // Whether another process could take the instance lock now.
    bool LockFree() const {
        const QByteArray path = QFile::encodeName(m_runtime.filePath("Tarnwick.Ludora.lock"));
        const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }
    void TearDown() override {
        for (const pid_t pid : m_emulatorPids) {
            kill(pid, SIGKILL);
            ProcessGone(pid, 5000);
        }
        // SIGTERM first: a front end left running gives the screen back, as
        // the next test expects to find it; a SIGKILL would leave it switched.
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning)
                p->terminate();
        }
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    QProcess& Run(const char* program, const QStringList& args = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProgram(m_dir.filePath(program));
        p->setArguments(args);
        p->start();
        EXPECT_TRUE(p->waitForStarted(5000));
        m_processes.push_back(std::move(p));
        return *m_processes.back();
    }
    // A process may already have been seen ending while events were handled,
    // and waitForFinished says false for one that has.
    static bool Ended(QProcess& p, int ms) { return p.state() == QProcess::NotRunning || p.waitForFinished(ms); }
    // Whether the window of p called name has the keyboard focus.
    static bool HasKeyboard(QProcess& p, const QString& name) {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return false;
        const unsigned long window = FindViewableWindow(d, static_cast<pid_t>(p.processId()), name);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        XCloseDisplay(d);
        return window != 0 && focus == window;
    }
    static bool WaitWindow(QProcess& p, const QString& name, int ms = 20000) {
        return WaitFor([&] { return HasWindow(p.processId(), name); }, ms);
    }
    // Runs xdotool; a failure says which command and what xdotool said.
    static ::testing::AssertionResult Xdotool(const QStringList& args, QString* output = nullptr) {
        QProcess tool;
        tool.start("xdotool", args);
        if (!tool.waitForFinished(15000)) {
            tool.kill();
            tool.waitForFinished(5000);
            return ::testing::AssertionFailure() << "xdotool " << args.join(' ').toStdString() << ": no answer";
        }
        if (output)
            *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return ::testing::AssertionFailure() << "xdotool " << args.join(' ').toStdString() << ": "
                                                 << tool.readAllStandardError().trimmed().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Waits until p's window named name has the keyboard, then presses keys
    // (xdotool's words) through XTEST, as the joystick's keys arrive. Nothing
    // here focuses or activates a window: on a cabinet nobody does, so the
    // program must take the keyboard itself (or a window manager give it).
    static ::testing::AssertionResult Keys(QProcess& p, const QString& name, const QStringList& keys) {
        if (!WaitWindow(p, name, 10000))
            return ::testing::AssertionFailure() << "no window \"" << name.toStdString() << "\"";
        if (!WaitFor([&] { return HasKeyboard(p, name); }, 10000))
            return ::testing::AssertionFailure() << "the window \"" << name.toStdString()
                                                 << "\" never took the keyboard";
        for (const QString& key : keys) {
            const QStringList args = key.startsWith("type:") ? QStringList{"type", "--delay", "20", key.mid(5)}
                                                             : QStringList{"key", "--delay", "20", key};
            if (auto pressed = Xdotool(args); !pressed)
                return pressed;
            QCoreApplication::processEvents();
        }
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    // Emulators the front end started: not our children.
    std::vector<pid_t> m_emulatorPids;
};

TEST_F(ProgramsTest, OnlyOneProgramRunsAtATime) {
    QProcess& frontEnd = Run("Ludora");
    EXPECT_TRUE(WaitWindow(frontEnd, "FrmSplash")) << "splash first";
    ASSERT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere"));
    EXPECT_FALSE(HasWindow(frontEnd.processId(), "FrmSplash")) << "splash gone with the main window up";
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1024);
    if (DesktopSession::Current()) {
        // The panel restarted for the new size stays down too, and the main
        // window reaches the bottom edge where the panel was.
        const QRect strip(0, 768 - DesktopSession::PanelHeight, 1024, DesktopSession::PanelHeight);
        const QRect bottomEdge(0, 761, 1024, 7);
        // A panel mapping itself is down again within moments; what counts is
        // that it never shows on the screen, where our window covers it.
        auto panelUnseen = [&] { return CountScreenPixels(strip, DesktopSession::PanelColour()) == 0; };
        auto panelDown = [&] { return !AnyDockViewable() && panelUnseen(); };
        EXPECT_TRUE(WaitFor(panelDown, 5000));
        EXPECT_TRUE(HoldsFor(panelUnseen, 2000));
        EXPECT_EQ(CountScreenPixels(bottomEdge, QColor(0x80, 0x80, 0x80)), bottomEdge.width() * bottomEdge.height());
    }

    for (const char* other : {"Ludora", "LudoraConfig"}) {
        SCOPED_TRACE(other);
        QProcess& refused = Run(other);
        EXPECT_TRUE(WaitWindow(refused, "Error", 10000));
        EXPECT_FALSE(HasWindow(refused.processId(), "FrmSplash"));
        refused.kill();
        refused.waitForFinished(5000);
    }
    EXPECT_EQ(frontEnd.state(), QProcess::Running);
    EXPECT_TRUE(HasWindow(frontEnd.processId(), "Ludora - Quillmere"));
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1024);

    // SIGTERM goes through the normal shutdown: the screen comes back.
    frontEnd.terminate();
    ASSERT_TRUE(Ended(frontEnd, 10000));
    EXPECT_EQ(frontEnd.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
    if (DesktopSession::Current()) {
        EXPECT_TRUE(WaitFor([] { return PanelShownAcross(1920); }, 10000)) << "panels back";
    }

    QProcess& config = Run("LudoraConfig");
    EXPECT_TRUE(WaitWindow(config, "Ludora Config Manager v1.0"));
    config.terminate();
    config.waitForFinished(5000);

    QProcess& again = Run("Ludora");
    EXPECT_TRUE(WaitWindow(again, "Ludora - Quillmere"));
}

TEST_F(ProgramsTest, SettingsSavedInTheConfigManagerAreWhatTheFrontEndUsesNextStart) {
    const QString db = m_dir.filePath("data.fdb");
    QFile::remove(db);
    MakeDatabase(db, std::nullopt, {});

    // While the Config Manager runs, the front end is refused.
    QProcess& first = Run("LudoraConfig");
    ASSERT_TRUE(WaitWindow(first, "Ludora Config Manager v1.0"));
    QProcess& refused = Run("Ludora");
    EXPECT_TRUE(WaitWindow(refused, "Error", 10000));
    EXPECT_FALSE(HasWindow(refused.processId(), "FrmSplash"));
    refused.kill();
    refused.waitForFinished(5000);

    // Closed without Save (SIGTERM closes it as Esc does): still not configured.
    first.terminate();
    ASSERT_TRUE(Ended(first, 10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    QProcess& unconfigured = Run("Ludora");
    EXPECT_TRUE(WaitWindow(unconfigured, "Important!"));
    unconfigured.kill();
    unconfigured.waitForFinished(5000);

    // The width field has the focus at start; Alt+S saves.
    QProcess& config = Run("LudoraConfig");
    ASSERT_TRUE(WaitWindow(config, "Ludora Config Manager v1.0"));
    ASSERT_TRUE(Keys(config, "Ludora Config Manager v1.0",
                     {"ctrl+a", "BackSpace", "type:1024", "Tab", "ctrl+a", "BackSpace", "type:768", "alt+s"}));
    ASSERT_TRUE(WaitWindow(config, "Message"));
    ASSERT_TRUE(Keys(config, "Message", {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return !HasWindow(config.processId(), "Message"); }, 10000));
    ASSERT_TRUE(Keys(config, "Ludora Config Manager v1.0", {"Escape"}));
    ASSERT_TRUE(Ended(config, 10000));
    EXPECT_EQ(config.exitCode(), 0);

    QProcess& frontEnd = Run("Ludora");
    ASSERT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere"));
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1024);
    EXPECT_EQ(platform::DisplayMode::Current()->height, 768);
    frontEnd.terminate();
    ASSERT_TRUE(Ended(frontEnd, 10000));
}

TEST_F(ProgramsTest, EmulatorAddedInTheConfigManagerIsListedAndLaunchedByTheFrontEndNextStart) {
    const QString roms = m_dir.filePath("roms");
    const QString work = m_dir.filePath("work");
    // "a.txt" sorts first but is no game of the emulator's mask.
    MakeFiles(m_dir.path(), {"roms/", "roms/a.txt", "roms/game one.smc", "work/"});
    const QString log = m_dir.filePath("emu.log");
    m_env.insert("LUDORA_TESTEMU_LOG", log);

    QProcess& config = Run("LudoraConfig");
    ASSERT_TRUE(WaitWindow(config, "Ludora Config Manager v1.0"));
    ASSERT_TRUE(Keys(config, "Ludora Config Manager v1.0", {"alt+e", "alt+a"}));
    ASSERT_TRUE(
        Keys(config, "Add new emulator",
             // The second Tab passes "Known...".
             {"type:Test System", "Tab", "type:" + TestEmu, "Tab", "Tab", "type:" + work, "Tab", "type:" + roms,
              "alt+a"}));
    ASSERT_TRUE(WaitWindow(config, "Insert ROM extension"));
    ASSERT_TRUE(Keys(config, "Insert ROM extension", {"type:*.smc", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return !HasWindow(config.processId(), "Insert ROM extension"); }, 10000));
    // The keyboard is back on the editor by itself, window manager or not.
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard(config, "Add new emulator"); }, 10000));
    ASSERT_TRUE(Xdotool({"key", "--delay", "20", "alt+o"}));
    ASSERT_TRUE(WaitFor([&] { return !HasWindow(config.processId(), "Add new emulator"); }, 10000))
        << "the editor refused its fields";
    EXPECT_FALSE(HasWindow(config.processId(), "Error"));
    ASSERT_TRUE(Keys(config, "Ludora Config Manager v1.0", {"Escape"}));
    ASSERT_TRUE(Ended(config, 10000));
    EXPECT_EQ(config.exitCode(), 0);

    // The system is listed and focused first; Enter goes into its games, whose
    // first one Enter starts: the game's path can only come from the new row.
    QProcess& frontEnd = Run("Ludora");
    ASSERT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere"));
    EXPECT_FALSE(HasWindow(frontEnd.processId(), "Error")) << "the games of the new row could not be listed";
    ASSERT_TRUE(Keys(frontEnd, "Ludora - Quillmere", {"Return", "Return"}));
    const auto started = ReadTestEmuLog(log, 15000);
    ASSERT_TRUE(started) << "the emulator did not start";
    m_emulatorPids.push_back(started->pid);
    EXPECT_EQ(started->args, QList<QByteArray>{QFile::encodeName(roms + "/game one.smc")});
    EXPECT_EQ(started->cwd, QFile::encodeName(work));

    ASSERT_EQ(kill(started->pid, SIGTERM), 0);
    if (ProcessGone(started->pid, 10000))
        m_emulatorPids.clear();
    else
        ADD_FAILURE() << "the emulator ignored SIGTERM";
    frontEnd.terminate();
    ASSERT_TRUE(Ended(frontEnd, 10000));
}

// A signal at each moment of the front end's life ends it through its normal
// shutdown: any open box is closed, the screen comes back, the lock is free.
struct SignalMoment {
    const char* name;
    const char* program;
    // Archive: the one game is a 7z set, whose picker is opened with Enter twice.
    // Extracting: as Archive, with a large member whose extraction is under way.
    // LockHeld: another holder has the instance lock, so the refusal box shows.
    // LargeFolder: as Configured, with a games folder that takes a while to read.
    enum { Configured, NoDatabase, NotConfigured, MissingRomFolder, Archive, Extracting, LockHeld, LargeFolder } setup;
    const char* waitForWindow;
    int signal;
    bool tookOverScreen;
    // The front end: 128 + the signal, as a shell reports a process the
    // signal ended, so a session tells it from a close by the user; a start
    // refused on purpose: the front end 3, the Config Manager 1.
    int exitCode;
    int delayMs = 0;       // from the window showing to the signal
    int repeatEveryMs = 0; // the same signal again at this pace until it ends
};

class SignalTest : public ProgramsTest, public ::testing::WithParamInterface<SignalMoment> {};

TEST_P(SignalTest, EndsThroughTheNormalShutdown) {
    const SignalMoment& c = GetParam();
    const QString roms = m_dir.filePath("roms/");
    QFile::remove(m_dir.filePath("data.fdb"));
    const QString emuLog = m_dir.filePath("emu.log");
    if (c.setup == SignalMoment::Configured || c.setup == SignalMoment::MissingRomFolder ||
        c.setup == SignalMoment::Archive || c.setup == SignalMoment::Extracting ||
        c.setup == SignalMoment::LargeFolder) {
        if (c.setup != SignalMoment::MissingRomFolder)
            QDir().mkpath(roms);
        if (c.setup == SignalMoment::Archive) {
            QFile member(m_dir.filePath("game.smc"));
            ASSERT_TRUE(member.open(QIODevice::WriteOnly));
            member.close();
            ASSERT_EQ(QProcess::execute("7z", {"a", "-bso0", "-bsp0", roms + "Set.7z", member.fileName()}), 0);
        }
        if (c.setup == SignalMoment::Extracting) {
            // 256 MiB of zeros pack into a few dozen KiB and take seconds to write out.
            QProcess pack;
            pack.setStandardInputFile(QProcess::nullDevice());
            pack.start("bash", {"-c", "head -c 268435456 /dev/zero | 7z a -bso0 -bsp0 -mx=1 -sizeros.smc \"$0\"",
                                roms + "Set.7z"});
            ASSERT_TRUE(pack.waitForFinished(120000));
            ASSERT_EQ(pack.exitCode(), 0);
        }
        if (c.setup == SignalMoment::LargeFolder) {
            for (int i = 0; i < 20000; ++i)
                QFile(roms + QString("game %1.smc").arg(i)).open(QIODevice::WriteOnly);
        }
        m_env.insert("LUDORA_TESTEMU_LOG", emuLog);
        MakeDatabase(m_dir.filePath("data.fdb"), ConfigRow{},
                     {{"Emu", "*.smc", "\"" + TestEmu + "\"", roms, roms, 1}});
    } else if (c.setup == SignalMoment::NotConfigured) {
        MakeDatabase(m_dir.filePath("data.fdb"), std::nullopt, {});
    }

    struct HeldLock {
        int fd = -1;
        ~HeldLock() { Release(); }
        void Release() {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    } heldLock;
    if (c.setup == SignalMoment::LockHeld) {
        const QByteArray path = QFile::encodeName(m_runtime.filePath("Tarnwick.Ludora.lock"));
        heldLock.fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(heldLock.fd, 0);
        ASSERT_EQ(flock(heldLock.fd, LOCK_EX | LOCK_NB), 0);
    }

    QProcess& frontEnd = Run(c.program);
    if (c.setup == SignalMoment::Archive || c.setup == SignalMoment::Extracting) {
        ASSERT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere"));
        ASSERT_TRUE(Keys(frontEnd, "Ludora - Quillmere", {"Return", "Return"}));
    }
    ASSERT_TRUE(WaitWindow(frontEnd, c.waitForWindow)) << c.waitForWindow;
    const QDir temp(m_dir.filePath("Temp"));
    if (c.setup == SignalMoment::Extracting) {
        ASSERT_TRUE(Keys(frontEnd, c.waitForWindow, {"Return"}));
        ASSERT_TRUE(WaitFor([&] { return !temp.entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 20000))
            << "the extraction did not start";
    }
    if (c.delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(c.delayMs));
    EXPECT_EQ(ScreenWidth(), c.tookOverScreen ? 1024 : 1920);
    const pid_t pid = static_cast<pid_t>(frontEnd.processId());
    ASSERT_EQ(kill(pid, c.signal), 0);
    QElapsedTimer sinceSignal;
    sinceSignal.start();

    // Nothing more may be taken over once the signal is in.
    bool screenTaken = false;
    const bool ended = WaitFor(
        [&] {
            if (ScreenWidth() == 1024 && !c.tookOverScreen)
                screenTaken = true;
            // Only while QProcess has not reaped it: the PID is still ours.
            if (c.repeatEveryMs > 0 && sinceSignal.elapsed() >= c.repeatEveryMs &&
                frontEnd.state() != QProcess::NotRunning) {
                kill(pid, c.signal);
                sinceSignal.restart();
            }
            return frontEnd.state() == QProcess::NotRunning;
        },
        5000);
    ASSERT_TRUE(ended) << "still running after the signal";
    EXPECT_EQ(frontEnd.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(frontEnd.exitCode(), c.exitCode);
    EXPECT_FALSE(screenTaken);
    EXPECT_EQ(ScreenWidth(), 1920);
    heldLock.Release();
    EXPECT_TRUE(LockFree());
    if (const auto started = ReadTestEmuLog(emuLog, 500)) {
        m_emulatorPids.push_back(started->pid);
        EXPECT_NE(c.setup, SignalMoment::Extracting) << "an emulator was started after the signal";
    }
    EXPECT_TRUE(temp.entryList(QDir::Files | QDir::Hidden).isEmpty()) << "a part file was left behind";
    if (DesktopSession::Current()) {
        // The panel shows again along the whole bottom edge; none stays hidden.
        const QRect strip(0, 1200 - DesktopSession::PanelHeight, 1920, DesktopSession::PanelHeight);
        EXPECT_TRUE(WaitFor([] { return PanelShownAcross(1920); }, 10000));
        EXPECT_TRUE(WaitFor([&] { return CountScreenPixels(strip, DesktopSession::PanelColour()) > 0; }, 5000));
    }
}

const SignalMoment kSignalMoments[] = {
    {"Splash", "Ludora", SignalMoment::Configured, "FrmSplash", SIGTERM, false, 128 + SIGTERM},
    // The splash lasts 3000 ms from its showing; the first games are read meanwhile.
    {"SplashAfter1s", "Ludora", SignalMoment::LargeFolder, "FrmSplash", SIGTERM, false, 128 + SIGTERM, 1000},
    {"SplashAfter2s", "Ludora", SignalMoment::LargeFolder, "FrmSplash", SIGINT, false, 128 + SIGINT, 2000},
    {"SplashNearItsEnd", "Ludora", SignalMoment::LargeFolder, "FrmSplash", SIGHUP, false, 128 + SIGHUP, 2400},
    {"ArchiveExtracting", "Ludora", SignalMoment::Extracting, "Select ROM", SIGTERM, true, 128 + SIGTERM},
    {"MissingDatabaseBox", "Ludora", SignalMoment::NoDatabase, "Error", SIGINT, false, 3},
    {"NotConfiguredBox", "Ludora", SignalMoment::NotConfigured, "Important!", SIGHUP, false, 3},
    {"ListErrorBox", "Ludora", SignalMoment::MissingRomFolder, "Error", SIGTERM, true, 128 + SIGTERM},
    {"MainWindowSigint", "Ludora", SignalMoment::Configured, "Ludora - Quillmere", SIGINT, true, 128 + SIGINT},
    {"MainWindowSighup", "Ludora", SignalMoment::Configured, "Ludora - Quillmere", SIGHUP, true, 128 + SIGHUP},
    // A second request while the first is being carried out, up to the exit.
    {"MainWindowSigtermAgainAndAgain", "Ludora", SignalMoment::Configured, "Ludora - Quillmere", SIGTERM, true,
     128 + SIGTERM, 0, 50},
    {"SplashSigtermAgainAndAgain", "Ludora", SignalMoment::Configured, "FrmSplash", SIGTERM, false, 128 + SIGTERM, 0,
     50},
    {"ArchivePicker", "Ludora", SignalMoment::Archive, "Select ROM", SIGTERM, true, 128 + SIGTERM},
    {"ConfigManagerStartUpBox", "LudoraConfig", SignalMoment::NoDatabase, "Error", SIGTERM, false, 1},
    {"ConfigManagerWindow", "LudoraConfig", SignalMoment::Configured, "Ludora Config Manager v1.0", SIGHUP, false, 0},
    {"AlreadyRunningBox", "Ludora", SignalMoment::LockHeld, "Error", SIGTERM, false, 3},
    {"ConfigManagerAlreadyRunningBox", "LudoraConfig", SignalMoment::LockHeld, "Error", SIGINT, false, 1},
};
INSTANTIATE_TEST_SUITE_P(Moments, SignalTest, ::testing::ValuesIn(kSignalMoments),
                         [](const auto& info) { return std::string(info.param.name); });

// A front end ended by a signal while an emulator runs ends the emulator
// first, the way its close button would: the emulator gets SIGTERM (and with
// it the chance to save), and is gone before the front end is.
// A cabinet's first minute: the front end starts on a bare X server with the
// focus on the root window, nobody gives any window the keyboard, and keys
// arrive through XTEST as the joystick's do. Enter, Enter starts the first
// game; Enter on a 7z set, then Enter in the picker, starts its first member;
// and once a game has closed, the same keys work again.
TEST_F(ProgramsTest, KeysAloneStartTheFirstGameAndTheFirstMemberOfASetFromAFreshStart) {
    const QString roms = m_dir.filePath("roms/");
    MakeFiles(m_dir.path(), {"roms/", "roms/a game.smc", "set/", "set/one.smc", "set/two.smc"});
    ASSERT_TRUE(SevenZipTool(m_dir.filePath("set"), {"a", "-bd", "-y", roms + "b set.7z", "*"}));
    const QString log = m_dir.filePath("emu.log");
    m_env.insert("LUDORA_TESTEMU_LOG", log);
    QFile::remove(m_dir.filePath("data.fdb"));
    MakeDatabase(m_dir.filePath("data.fdb"), ConfigRow{}, {{"Emu", "*.smc", "\"" + TestEmu + "\"", roms, roms, 1}});
    if (!DesktopSession::Current()) {
        ASSERT_EQ(platform::KeyboardFocus::Current(), 0UL) << "a cabinet starts with the keyboard on no window";
    }

    QProcess& frontEnd = Run("Ludora");
    const QString main = "Ludora - Quillmere";
    // Plays what the keys start, checks the game's path, and ends the game
    // from outside as a player quitting it would; the keyboard comes back to
    // the window the keys went to.
    auto play = [&](const QStringList& keys, const QString& window, const QString& game) {
        QFile::remove(log);
        ASSERT_TRUE(Keys(frontEnd, window, keys));
        const auto started = ReadTestEmuLog(log, 15000);
        ASSERT_TRUE(started) << "nothing started";
        m_emulatorPids.push_back(started->pid);
        EXPECT_EQ(started->args, QList<QByteArray>{QFile::encodeName(game)});
        EXPECT_TRUE(WaitFor([&] { return HasWindow(started->pid, QFileInfo(game).fileName()); }, 10000));
        ASSERT_EQ(kill(started->pid, SIGTERM), 0);
        ASSERT_TRUE(ProcessGone(started->pid, 10000));
        m_emulatorPids.pop_back();
        EXPECT_TRUE(WaitFor([&] { return HasKeyboard(frontEnd, window); }, 10000)) << "the keyboard came back";
    };
    ASSERT_NO_FATAL_FAILURE(play({"Return", "Return"}, main, roms + "a game.smc"));
    // Still in the games list on the first game: Down to the set, Enter opens
    // its picker, which takes the keyboard; Enter there starts its first member.
    ASSERT_TRUE(Keys(frontEnd, main, {"Down", "Return"}));
    ASSERT_NO_FATAL_FAILURE(play({"Return"}, "Select ROM", m_dir.filePath("Temp/one.smc")));
    // Esc closes the picker and the main window has the keyboard again: back
    // to the systems, and the same keys start the first game again.
    ASSERT_TRUE(Keys(frontEnd, "Select ROM", {"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return !HasWindow(frontEnd.processId(), "Select ROM"); }, 10000));
    ASSERT_NO_FATAL_FAILURE(play({"Escape", "Return", "Return"}, main, roms + "a game.smc"));
}

TEST_F(ProgramsTest, SignalToTheFrontEndEndsItsEmulatorFirst) {
    const QString roms = m_dir.filePath("roms/");
    MakeFiles(m_dir.path(), {"roms/", "roms/game.smc"});
    const QString emuLog = m_dir.filePath("emu.log");
    m_env.insert("LUDORA_TESTEMU_LOG", emuLog);
    m_env.insert("LUDORA_TESTEMU_ON_TERM", "1");
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QFile::remove(emuLog);
        QFile::remove(m_dir.filePath("data.fdb"));
        MakeDatabase(m_dir.filePath("data.fdb"), ConfigRow{}, {{"Emu", "*.smc", "\"" + TestEmu + "\"", roms, roms, 1}});
        QProcess& frontEnd = Run("Ludora");
        ASSERT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere"));
        ASSERT_TRUE(Keys(frontEnd, "Ludora - Quillmere", {"Return", "Return"}));
        const auto started = ReadTestEmuLog(emuLog, 15000);
        ASSERT_TRUE(started) << "the emulator did not start";
        m_emulatorPids.push_back(started->pid);
        ASSERT_TRUE(WaitFor([&] { return HasWindow(started->pid, "game.smc"); }, 10000));

        ASSERT_EQ(kill(static_cast<pid_t>(frontEnd.processId()), signal), 0);
        ASSERT_TRUE(Ended(frontEnd, 10000));
        EXPECT_TRUE(ProcessGone(started->pid, 0)) << "the emulator outlived the front end";
        const auto left = ReadTestEmuLog(emuLog, 0);
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->leftOnSigterm) << "the emulator never had the chance to save";
        EXPECT_TRUE(left->closedWindows.isEmpty()) << "its windows were asked on the way out";
        // The log says why: the signal, not a window left open.
        const QString errors = QString::fromLocal8Bit(frontEnd.readAllStandardError());
        const QString line = QString("Ludora: ended %1 (pid %2) by SIGTERM in ").arg(TestEmu).arg(started->pid);
        const qsizetype at = errors.indexOf(line);
        ASSERT_GE(at, 0) << errors.toStdString();
        EXPECT_TRUE(
            errors.mid(at, errors.indexOf('\n', at) - at)
                .endsWith(QString(" ms: Ludora was asked to end by %1").arg(signal == SIGTERM ? "SIGTERM" : "SIGHUP")))
            << errors.toStdString();
        EXPECT_EQ(ScreenWidth(), 1920);
        m_emulatorPids.clear();
    }
}

// Qt asks the session bus for the accessibility bridge when the first widget
// is shown. A bus that has not answered yet must not keep the splash off the
// screen: here it answers only once the splash is seen.
TEST_F(ProgramsTest, SplashMappedWhileTheSessionBusHasNotAnswered) {
    QTemporaryDir busDir;
    ASSERT_TRUE(busDir.isValid());
    const QByteArray busPath = QFile::encodeName(busDir.filePath("bus"));
    platform::UniqueFd bus(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<size_t>(busPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, busPath.constData(), static_cast<size_t>(busPath.size()));
    ASSERT_EQ(bind(bus.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Connections wait in the backlog, never accepted, never answered.
    ASSERT_EQ(listen(bus.Get(), 8), 0);
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QString::fromLocal8Bit(busPath));
    auto busAsked = [&] {
        pollfd pending{bus.Get(), POLLIN, 0};
        return poll(&pending, 1, 0) == 1;
    };

    QProcess& frontEnd = Run("Ludora");
    EXPECT_TRUE(WaitWindow(frontEnd, "FrmSplash")) << "splash shown with the bus silent";
    // Otherwise the bus was never in the way and the test proves nothing.
    EXPECT_TRUE(WaitFor(busAsked, 10000)) << "the front end asked the bus";
    // The bus goes away unanswered: the start goes on without it.
    bus.Reset();
    EXPECT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere"));
}

TEST_F(ProgramsTest, StartAfterAKilledFrontEndRestoresTheOwnersMode) {
    QProcess& killed = Run("Ludora");
    ASSERT_TRUE(WaitWindow(killed, "Ludora - Quillmere"));
    ASSERT_EQ(ScreenWidth(), 1024);
    killed.kill();
    ASSERT_TRUE(Ended(killed, 5000));
    ASSERT_EQ(ScreenWidth(), 1024) << "nothing can give the mode back from a SIGKILL";

    QProcess& next = Run("Ludora");
    ASSERT_TRUE(WaitWindow(next, "Ludora - Quillmere"));
    EXPECT_EQ(ScreenWidth(), 1024);
    next.terminate();
    ASSERT_TRUE(Ended(next, 10000));
    EXPECT_EQ(ScreenWidth(), 1920) << "the owner's mode, not the killed front end's";
}

// The display-mode record's place as the programs started here see it.
QString RecordPathIn(const QString& runtime) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString path = platform::DisplayModeRecord::Path();
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
    return path;
}

bool PathExists(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// What a crashed run, a full disk or a hostile hand may leave at the
// record's name instead of a record.
struct BadRecord {
    const char* name;
    std::function<bool(const QByteArray& path)> make;
};
bool WriteRecordText(const QByteArray& path, const QByteArray& text) {
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
const BadRecord kBadRecords[] = {
    {"garbage", [](const QByteArray& path) { return WriteRecordText(path, "1600 1200 x\n"); }},
    {"negative size", [](const QByteArray& path) { return WriteRecordText(path, "-1024 768 60\n"); }},
    {"huge", [](const QByteArray& path) { return WriteRecordText(path, QByteArray(4 << 20, '7')); }},
    {"link to a record",
     [](const QByteArray& path) {
         return WriteRecordText(path + ".target", "1024 768 60\n") &&
                symlink((path + ".target").constData(), path.constData()) == 0;
     }},
    {"folder", [](const QByteArray& path) { return mkdir(path.constData(), 0700) == 0; }},
    {"FIFO", [](const QByteArray& path) { return mkfifo(path.constData(), 0600) == 0; }},
};

// As a front end killed at 1024 x 768 leaves the screen: switched, panels down.
::testing::AssertionResult LeaveTheScreenTaken() {
    if (!platform::DisplayMode::Switch(1024, 768, 60) || ScreenWidth() != 1024)
        return ::testing::AssertionFailure() << "could not switch to 1024 x 768";
    // The panel lays itself out anew for the new size first.
    if (DesktopSession::Current() && !WaitFor([] { return platform::DockPanels::HideAll() > 0; }, 5000))
        return ::testing::AssertionFailure() << "no panel to hide";
    return ::testing::AssertionSuccess();
}

// A bad record is a failure the session can log, not "nothing to restore":
// the panels come back, the record is set aside and the output's preferred
// mode stands in for the unknown owner's. A FIFO does not hang it.
TEST_F(ProgramsTest, RestoreDisplayOverABadRecordFailsAndGivesThePreferredModeBack) {
    const QString record = RecordPathIn(m_runtime.path());
    ASSERT_FALSE(record.isEmpty());
    const QByteArray name = QFile::encodeName(record);
    for (const BadRecord& bad : kBadRecords) {
        SCOPED_TRACE(bad.name);
        ASSERT_TRUE(LeaveTheScreenTaken());
        ASSERT_TRUE(bad.make(name));

        QProcess& restore = Run("Ludora", {"--restore-display"});
        ASSERT_TRUE(Ended(restore, 10000)) << "--restore-display hangs";
        EXPECT_EQ(restore.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(restore.exitCode(), 0) << "a bad record was taken as nothing to restore";
        EXPECT_EQ(ScreenWidth(), 1920) << "the output's preferred mode";
        if (DesktopSession::Current()) {
            EXPECT_TRUE(WaitFor([] { return PanelShownAcross(1920); }, 10000)) << "the panel stays hidden";
        }
        EXPECT_FALSE(PathExists(record)) << "the bad record is still there to be read again";
        EXPECT_TRUE(PathExists(record + ".bad")) << "set aside, not lost";
        EXPECT_TRUE(platform::RemoveFolderTree(record + ".bad"));
        QFile::remove(record + ".target");
    }
}

// The start after a crash that left a bad record gives back the preferred
// mode at its close, not the crashed run's; a FIFO does not hold it on its splash.
TEST_F(ProgramsTest, StartOverABadRecordTakesThePreferredModeAsTheOwners) {
    const QString record = RecordPathIn(m_runtime.path());
    ASSERT_FALSE(record.isEmpty());
    for (const BadRecord& bad : kBadRecords) {
        if (std::strcmp(bad.name, "garbage") != 0 && std::strcmp(bad.name, "FIFO") != 0)
            continue;
        SCOPED_TRACE(bad.name);
        ASSERT_TRUE(LeaveTheScreenTaken());
        ASSERT_TRUE(bad.make(QFile::encodeName(record)));

        QProcess& frontEnd = Run("Ludora");
        ASSERT_TRUE(WaitWindow(frontEnd, "Ludora - Quillmere")) << "the start hangs";
        EXPECT_TRUE(PathExists(record + ".bad")) << "set aside";
        frontEnd.terminate();
        ASSERT_TRUE(Ended(frontEnd, 10000));
        EXPECT_EQ(ScreenWidth(), 1920) << "the crashed run's mode was taken for the owner's";
        EXPECT_FALSE(PathExists(record));
        EXPECT_TRUE(platform::RemoveFolderTree(record + ".bad"));
    }
}

TEST_F(ProgramsTest, WithoutADisplayBothProgramsSayItAndFail) {
    m_env.insert("DISPLAY", ":65000");
    m_env.remove("QT_QPA_PLATFORM");
    for (const char* program : {"Ludora", "LudoraConfig"}) {
        SCOPED_TRACE(program);
        QProcess& p = Run(program);
        ASSERT_TRUE(Ended(p, 10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "no abort, no core";
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        EXPECT_TRUE(err.contains("cannot open the X display")) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 0) << "one line";
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 1920, 1200, [&] {
        AddOutputMode(1024, 768, 60);
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
