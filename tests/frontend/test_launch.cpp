#include "tests/support/FrontEndFixture.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/EmulatorLaunch.h"
#include "frontend/GamesListing.h"
#include "frontend/uFrmMain.h"
#include "platform/ProcessWindows.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/XKeys.h"

#include "platform/FileNames.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <X11/keysym.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace ludora;
using namespace ludora::test;

namespace {

const QString TestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LaunchTest : public FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_workDir = m_work.path() + "/work dir/";
        QDir().mkpath(m_workDir);
    }

    void StartFrontEnd(const QString& commandLine, std::optional<qint32> closeHow = 1, QString workDir = {}) {
        if (workDir.isNull())
            workDir = m_workDir;
        MakeDatabase(m_exe + "data.fdb", ConfigRow{},
                     {{"Emu", "*.smc;*.sfc;*.zip;*.*", commandLine, workDir, m_roms, closeHow}});
        ShowFrontEnd();
    }

    // Selects the game the way a user does: Enter into the games list, then
    // down to the entry, then Enter.
    void LaunchGame(const QString& name) {
        widgets::ListBox* roms = m_form->lstbxRoms;
        m_form->lkplstbxSystemsClick();
        ASSERT_TRUE(WaitFor([&] { return !m_form->Listing().Pending(); }, 10000)) << "the games never showed";
        QTest::keyClick(m_form->lkplstbxSystems, Qt::Key_Return);
        const int found = roms->FindRow(name);
        ASSERT_GE(found, 0) << name.toStdString();
        roms->setCurrentRow(found, QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(roms, Qt::Key_Return);
    }

    // An executable shell script named name in the test's folder.
    QString WriteScript(const QString& name, const QByteArray& body) {
        const QString script = m_work.path() + "/" + name;
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    QString m_workDir;
};

TEST_F(LaunchTest, GamePathArrivesAsOneExactArgument) {
    const QByteArray names[] = {
        "Super Game (E).smc", "quote\"d \"name.smc",  "$(touch pwned).smc",
        "`id`.smc",           "semi;colon & amp.smc", "star*.smc",
        "-leading-dash.smc",  "tab\tand ~tilde.smc",  "bad\xff\xfe utf8.smc",
    };
    for (const QByteArray& raw : names) {
        const int fd = ::open((QFile::encodeName(m_roms) + raw).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << raw.toHex().toStdString();
        ::close(fd);
    }
    // One front end over the folder that holds them all, one game after another.
    StartFrontEnd("\"" + TestEmu + "\"");
    for (const QByteArray& raw : names) {
        SCOPED_TRACE(raw.toHex().toStdString());
        QFile::remove(m_log);
        LaunchGame(platform::DecodeFileName(raw));
        EXPECT_TRUE(EmulatorRunning);
        auto log = WaitForEmulator();
        ASSERT_TRUE(log);
        EXPECT_EQ(log->args, QList<QByteArray>{QFile::encodeName(m_roms) + raw});
        EXPECT_EQ(log->cwd + "/", QFile::encodeName(m_workDir));
        ASSERT_TRUE(WaitFor([&] { return platform::ProcessWindows::FindProcessWindow(log->pid) != 0; }, 10000));
        m_form->CloseEmulator();
        EXPECT_FALSE(EmulatorRunning);
        EXPECT_TRUE(ProcessGone(log->pid, 10000));
    }
    EXPECT_FALSE(QFile::exists(m_workDir + "pwned"));
}

TEST_F(LaunchTest, StoredCommandLineKeepsItsQuotesAndFlags) {
    MakeFiles(m_roms, {"Game.smc"});
    StartFrontEnd("\"" + TestEmu + "\" --fullscreen \"two words\" -x");
    LaunchGame("Game.smc");
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->args,
              (QList<QByteArray>{"--fullscreen", "two words", "-x", QFile::encodeName(m_roms + "Game.smc")}));
    EXPECT_EQ(LaunchCommand({"emu -f", "/r/a b.smc"}).Text(), "emu -f \"/r/a b.smc\"");
}

TEST_F(LaunchTest, FailedStartsChangeNothing) {
    MakeFiles(m_roms, {"Game.smc"});
    struct Case {
        const char* what;
        QString commandLine;
        QString workDir;
        QString game;
    };
    const QList<Case> cases = {
        {"missing program", "/nonexistent/emulator", m_workDir, "Game.smc"},
        {"missing working folder", "\"" + TestEmu + "\"", "/nonexistent/dir/", "Game.smc"},
        {"empty working folder", "\"" + TestEmu + "\"", "", "Game.smc"},
        {"empty command line", "", m_workDir, "Game.smc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        MessageCatcher catcher;
        StartFrontEnd(c.commandLine, 1, c.workDir);
        LaunchGame(c.game);
        EXPECT_FALSE(EmulatorRunning);
        // A start is made before the key press returns: no process, no record.
        EXPECT_EQ(EmulatorProcess.ProcessId(), 0);
        EXPECT_FALSE(QFile::exists(m_log));
        EXPECT_TRUE(catcher.messages.isEmpty());
        m_form->close();
        m_form.reset();
    }
}

// Enter keys that come right behind a burst of Down keys act on the games
// list of the system the burst lands on, never on one shown before it.
TEST_F(LaunchTest, EnterRightAfterABurstLaunchesAGameOfTheSystemShown) {
    QStringList b, c;
    for (int i = 0; i < 10000; ++i) {
        b << QString("b%1.smc").arg(i);
        c << QString("c%1.smc").arg(i);
    }
    for (const char* folder : {"a", "b", "c"})
        QDir().mkpath(m_roms + folder);
    MakeFiles(m_roms + "a/", {"a1.smc"});
    MakeFiles(m_roms + "b/", b);
    MakeFiles(m_roms + "c/", c);
    const QString emu = "\"" + TestEmu + "\"";
    MakeDatabase(m_exe + "data.fdb", ConfigRow{},
                 {{"A", "*.smc", emu, m_workDir, m_roms + "a/"},
                  {"B", "*.smc", emu, m_workDir, m_roms + "b/"},
                  {"C", "*.smc", emu, m_workDir, m_roms + "c/"}});
    m_form = std::make_unique<TFrmMain>(m_exe);
    m_form->showMaximized();
    // The program takes the keyboard itself, as on a cabinet.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == m_form.get(); }, 5000));

    ASSERT_TRUE(SendKeyBurst({XK_Down, XK_Down, XK_Return, XK_Return}));
    ASSERT_TRUE(WaitFor([] { return EmulatorRunning; }, 10000));
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->args, QList<QByteArray>{QFile::encodeName(m_roms + "c/c0.smc")});
    EXPECT_EQ(m_form->lkplstbxSystems->KeyValue(), "C");
    EXPECT_EQ(m_form->lstbxRoms->count(), c.size());
    EXPECT_EQ(m_form->lstbxRoms->SelectedTexts(), QStringList{"c0.smc"});
}

// A system's games are read on another thread; the folder read becomes the
// current one when they show, so a relative ROM folder (from the folder of
// the games shown before) and a relative working folder resolve as stored.
TEST_F(LaunchTest, RelativeFoldersResolveAfterAListingOnAnotherThread) {
    for (const char* folder : {"a", "b"})
        QDir().mkpath(m_roms + folder);
    MakeFiles(m_roms + "a/", {"a1.smc"});
    MakeFiles(m_roms + "b/", {"b1.smc"});
    const QString emu = "\"" + TestEmu + "\"";
    MakeDatabase(m_exe + "data.fdb", ConfigRow{},
                 {{"A", "*.smc", emu, m_workDir, m_roms + "a/"}, {"B", "*.smc", emu, ".", "../b/"}});
    m_form = std::make_unique<TFrmMain>(m_exe);
    m_form->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    QTest::keyClick(m_form->lkplstbxSystems, Qt::Key_Down);
    ASSERT_EQ(m_form->lkplstbxSystems->KeyValue(), "B");
    ASSERT_TRUE(WaitFor([&] { return m_form->lstbxRoms->FindRow("b1.smc") == 0; }, 10000));
    m_form->lstbxRoms->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(m_form->lstbxRoms, Qt::Key_Return);
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->cwd, QFile::encodeName(QDir(m_roms + "b").canonicalPath()));
    EXPECT_EQ(log->args, QList<QByteArray>{"../b/b1.smc"});
}

// While an emulator runs (here one without a window, so the games list keeps
// the keyboard), neither Enter nor a double click starts another. Once it
// has ended by itself, a game starts again, flag or no flag.
TEST_F(LaunchTest, NoSecondEmulatorStartsWhileOneRuns) {
    MakeFiles(m_roms, {"A.smc", "B.smc"});
    StartFrontEnd("/bin/sh -c \"exec sleep 30\" sh", 0);
    LaunchGame("A.smc");
    ASSERT_TRUE(EmulatorRunning);
    const pid_t first = EmulatorProcess.ProcessId();
    ASSERT_GT(first, 0);

    LaunchGame("B.smc");
    EXPECT_EQ(EmulatorProcess.ProcessId(), first) << "Enter started another";
    widgets::ListBox* roms = m_form->lstbxRoms;
    const QRect row = roms->visualRect(roms->model()->index(roms->FindRow("B.smc"), 0));
    QTest::mouseDClick(roms->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(EmulatorProcess.ProcessId(), first) << "a double click started another";

    kill(first, SIGTERM);
    ASSERT_TRUE(ProcessGone(first, 5000));
    EXPECT_TRUE(EmulatorRunning);
    LaunchGame("B.smc");
    EXPECT_NE(EmulatorProcess.ProcessId(), first);
    EXPECT_NE(EmulatorProcess.ProcessId(), 0);
}

TEST_F(LaunchTest, EmptyGamesListStartsNothing) {
    StartFrontEnd("\"" + TestEmu + "\"");
    EXPECT_EQ(m_form->lstbxRoms->count(), 0);
    m_form->lstbxRomsDblClick();
    EXPECT_FALSE(EmulatorRunning);
}

TEST_F(LaunchTest, CloseByMessagesClosesEveryWindowTopmostFirst) {
    MakeFiles(m_roms, {"Game.smc"});
    qputenv("LUDORA_TESTEMU_WINDOWS", "3");
    StartFrontEnd("\"" + TestEmu + "\"", 1);
    LaunchGame("Game.smc");
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    std::vector<platform::WindowId> windows;
    ASSERT_TRUE(WaitFor(
        [&] {
            windows.clear();
            for (platform::WindowId w : platform::ProcessWindows::TopLevelWindows())
                if (platform::ProcessWindows::WindowProcessId(w) == log->pid)
                    windows.push_back(w);
            return windows.size() == 3;
        },
        10000));
    // A window manager raises the emulator's window it activates: the order
    // counts once that is done and it holds still.
    if (DesktopSession::Current()) {
        ASSERT_TRUE(WaitFor([&] { return FocusOwnerPid() == log->pid; }, 10000));
    }
    std::vector<platform::WindowId> previous;
    ASSERT_TRUE(WaitFor(
        [&] {
            previous = windows;
            QTest::qWait(200);
            windows.clear();
            for (platform::WindowId w : platform::ProcessWindows::TopLevelWindows())
                if (platform::ProcessWindows::WindowProcessId(w) == log->pid)
                    windows.push_back(w);
            return windows == previous;
        },
        10000));
    m_form->CloseEmulator();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(ProcessGone(log->pid, 10000));
    log = ReadTestEmuLog(m_log, 1000);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->closedWindows, QList<unsigned long>(windows.begin(), windows.end()));
}

// The common wrapper: a script that runs the emulator as its child. Its
// child's window is the emulator's window and is asked to close.
TEST_F(LaunchTest, LauncherScriptEmulatorIsClosedThroughItsChildsWindow) {
    MakeFiles(m_roms, {"Game.smc"});
    const QString script =
        WriteScript("run emu.sh", "\"" + QFile::encodeName(TestEmu) + "\" \"$@\"\necho done > \"$0.ended\"\n");
    StartFrontEnd("\"" + script + "\"", 1);
    LaunchGame("Game.smc");
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    const pid_t scriptPid = EmulatorProcess.ProcessId();
    ASSERT_NE(log->pid, scriptPid) << "the emulator runs as the script's child";
    ASSERT_TRUE(WaitFor([&] { return platform::ProcessWindows::FindProcessWindow(log->pid) != 0; }, 10000));

    m_form->CloseEmulator();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(ProcessGone(log->pid, 10000));
    log = ReadTestEmuLog(m_log, 1000);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->closedWindows.size(), 1) << "asked through its window, not killed";
    // The script went on after its child ended: it was never killed either.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(script + ".ended"); }, 10000));
}

// A wrapper that starts the emulator in a session of its own and waits: the
// emulator's window still gets the keyboard, and the close reaches it.
TEST_F(LaunchTest, EmulatorInASessionOfItsOwnGetsTheKeyboardAndIsClosed) {
    MakeFiles(m_roms, {"Game.smc"});
    const QString script =
        WriteScript("setsid emu.sh", "setsid \"" + QFile::encodeName(TestEmu) + "\" \"$@\" &\nwait\n");
    for (const qint32 closeHow : {1, 0}) {
        SCOPED_TRACE(closeHow == 1 ? "by windows" : "terminated");
        QFile::remove(m_log);
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        qputenv("LUDORA_TESTEMU_ON_TERM", "1");
        StartFrontEnd("\"" + script + "\"", closeHow);
        LaunchGame("Game.smc");
        auto log = WaitForEmulator();
        ASSERT_TRUE(log);
        ASSERT_NE(log->pid, EmulatorProcess.ProcessId());
        EXPECT_TRUE(WaitFor([&] { return FocusOwnerPid() == log->pid; }, 10000))
            << "the keyboard is with " << FocusOwnerPid();
        m_form->CloseEmulator();
        EXPECT_TRUE(ProcessGone(log->pid, 5000));
        log = ReadTestEmuLog(m_log, 0);
        ASSERT_TRUE(log);
        if (closeHow == 1) {
            EXPECT_EQ(log->closedWindows.size(), 1) << "not asked through its window";
        } else {
            EXPECT_TRUE(log->leftOnSigterm) << "no SIGTERM reached it";
        }
        m_form->close();
        m_form.reset();
    }
}

// Asked through its window first, given the whole bound, then killed.
TEST_F(LaunchTest, EmulatorIgnoringCloseIsAskedThenKilledAtTheBound) {
    MakeFiles(m_roms, {"Game.smc"});
    qputenv("LUDORA_TESTEMU_IGNORE_CLOSE", "1");
    StartFrontEnd("\"" + TestEmu + "\"", 1);
    LaunchGame("Game.smc");
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    ASSERT_TRUE(WaitFor([&] { return platform::ProcessWindows::FindProcessWindow(log->pid) != 0; }, 10000));
    EXPECT_EQ(CloseBound(), 5000) << "the bound users get";
    // Shortened, so the test need not wait the full bound out.
    constexpr int Bound = 1000;
    SetCloseBound(Bound);
    const auto restore = qScopeGuard([] { SetCloseBound(CloseByMessagesBoundMs); });
    QElapsedTimer closing;
    closing.start();
    m_form->CloseEmulator();
    EXPECT_GE(closing.elapsed(), Bound) << "killed before its bound";
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(ProcessGone(log->pid, 10000));
    log = ReadTestEmuLog(m_log, 1000);
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->refusedWindows.isEmpty()) << "never asked through its window";
}

TEST_F(LaunchTest, TerminationUnlessCloseIsExactlyOne) {
    MakeFiles(m_roms, {"Game.smc"});
    qputenv("LUDORA_TESTEMU_CHILD", "1");
    qputenv("LUDORA_TESTEMU_IGNORE_CLOSE", "1");
    for (const std::optional<qint32> how :
         {std::optional<qint32>(0), std::optional<qint32>(), std::optional<qint32>(2)}) {
        SCOPED_TRACE(how ? *how : -1);
        QFile::remove(m_log);
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        StartFrontEnd("\"" + TestEmu + "\"", how);
        LaunchGame("Game.smc");
        auto log = WaitForEmulator();
        ASSERT_TRUE(log);
        ASSERT_GT(log->childPid, 0);
        m_form->CloseEmulator();
        EXPECT_FALSE(EmulatorRunning);
        EXPECT_TRUE(ProcessGone(log->pid, 5000));
        EXPECT_TRUE(ProcessGone(log->childPid, 5000)) << "the whole group ends";
        log = ReadTestEmuLog(m_log, 1000);
        ASSERT_TRUE(log);
        EXPECT_TRUE(log->refusedWindows.isEmpty()) << "asked through its window instead of terminated";
        m_form->close();
        m_form.reset();
    }
}

TEST_F(LaunchTest, EmulatorThatEndedByItselfLeavesTheFlagUntilClose) {
    MakeFiles(m_roms, {"Game.smc"});
    qputenv("LUDORA_TESTEMU_EXIT_AFTER_MS", "100");
    StartFrontEnd("\"" + TestEmu + "\"", 1);
    LaunchGame("Game.smc");
    auto log = WaitForEmulator();
    ASSERT_TRUE(log);
    EXPECT_TRUE(ProcessGone(log->pid, 10000));
    EXPECT_TRUE(EmulatorRunning) << "nothing watches the process";
    m_form->CloseEmulator();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(m_form->isVisible());
}

// What an emulator says on its output is where the owner looks when a game
// does not start: last-run.log beside the program, replaced by each start,
// kept to its first mebibyte while the emulator may write on without end.
TEST_F(LaunchTest, EmulatorsOwnOutputIsKeptInLastRunLogBoundedAndReplacedEachStart) {
    MakeFiles(m_roms, {"Game.smc", "Game.smc.flood"});
    // With the flag file it writes far more than is kept, and must never be
    // held up by it; without, a line on each output.
    const QString emu = WriteScript("emu.sh", "if [ -e \"$1.flood\" ]; then\n"
                     "  head -c 3000000 /dev/zero | tr '\\0' x\n  echo done >\"$1.done\"\n"
                     "else\n  echo \"to stdout: $1\"\n  echo \"to stderr: $1\" >&2\nfi\n");
    const QString logFile = m_exe + "last-run.log";
    StartFrontEnd("\"" + emu + "\"", 0);
    auto play = [&] {
        LaunchGame("Game.smc");
        ASSERT_TRUE(EmulatorRunning);
        EXPECT_TRUE(ProcessGone(EmulatorProcess.ProcessId(), 10000));
        m_form->CloseEmulator();
    };

    ASSERT_NO_FATAL_FAILURE(play());
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(m_roms + "Game.smc.done"); }, 10000)) << "the flood was held up";
    const QByteArray note = "\n[Ludora: the rest of the output was dropped after 1048576 bytes]\n";
    EXPECT_TRUE(WaitFor([&] { return ReadAll(logFile).endsWith(note); }, 10000));
    EXPECT_EQ(ReadAll(logFile), QByteArray(1 << 20, 'x') + note);

    ASSERT_TRUE(QFile::remove(m_roms + "Game.smc.flood"));
    ASSERT_NO_FATAL_FAILURE(play());
    const QByteArray game = QFile::encodeName(m_roms + "Game.smc");
    EXPECT_TRUE(WaitFor([&] { return ReadAll(logFile).contains("to stderr"); }, 10000));
    EXPECT_EQ(ReadAll(logFile), "to stdout: " + game + "\nto stderr: " + game + "\n");
}

} // namespace

int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 1280, 1024, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
