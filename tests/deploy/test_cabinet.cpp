// The installed cabinet folder: the install step itself, the installed
// programs, the desktop entries and the session launcher under a private X
// server.
#include "tests/support/FormFixture.h"

#include "platform/DisplayMode.h"
#include "tests/support/TestMain.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XKeys.h"
#include "tests/support/XRandrModes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <functional>
#include <sys/types.h>

using namespace ludora;
using namespace ludora::test;

namespace {

// The CMake program and build folder come in as compile-time macros.
const QString CMake = QStringLiteral(LUDORA_CMAKE);
const QString BuildDir = QStringLiteral(LUDORA_BUILD_DIR);
// The main window title the tests wait for to tell the front end is up.
const QString MainTitle = QStringLiteral("Ludora - Quillmere");

// An exitCode of -1 means the tool did not finish in time or did not exit normally.
struct Result {
    int exitCode = -1;
    QString output;
};

// Runs a program with stdout and stderr merged and waits up to 120 s. On a timeout it kills the
// process and returns -1 with whatever output came; a crash also gives -1.
Result RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return {-1, "did not end: " + QString::fromUtf8(p.readAll())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Installs the build tree into the given folder with cmake --install and --prefix.
Result Install(const QString& folder) {
    return RunTool(CMake, {"--install", BuildDir, "--prefix", folder});
}

// A settings row of 1024 x 768 and one system, through the installed tool.
void Configure(const QString& folder) {
    // Each statement runs through the folder's own ludora-dbtool against its data.fdb; the assert
    // stops at the first one that fails.
    for (const char* sql : {"insert into CONFIG (WIDTH, HEIGHT, DISABLE_MOUSE_CURSOR, GUI_TITLE_FONT_COLOR, "
                            "GUI_LIST_FONT_COLOR, GUI_BG_COLOR) values (1024, 768, 0, 65535, 16777215, 8421504)",
                            "insert into SYSTEMS (ID, DISPLAYNAME, ROMEXTENSIONS, COMMANDLINE, WORKINGDIR, ROMFOLDER, "
                            "CLOSE_USING_WM_CLOSE) values (1, 'Cabinet System', '*.a', 'emu', '/', '/', 1)"}) {
        const Result r = RunTool(folder + "/ludora-dbtool", {"exec", folder + "/data.fdb", sql});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.output);
    }
}

// SHA-256 of the file's contents, or an empty array when it cannot be opened, which the install
// test treats as a failure.
QByteArray FileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The current screen width, or -1 when no mode can be read; tests compare it with 1920 (the Xvfb
// screen) and 1024 (the configured width).
int ScreenWidth() {
    const auto mode = platform::DisplayMode::Current();
    return mode ? mode->width : -1;
}

// What a window manager sends for the close button.
bool RequestClose(pid_t pid, const QString& name) {
    // Opens its own display connection and sends the window a WM_PROTOCOLS client message carrying
    // WM_DELETE_WINDOW, the standard close request. Returns false when there is no display or no
    // viewable window for that process and title.
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Window window = FindViewableWindow(d, pid, name);
    if (window != None) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, window, False, NoEventMask, &event);
        XFlush(d);
    }
    XCloseDisplay(d);
    return window != None;
}

// Reads the main thread's children list under /proc, a space-separated list of pids; gives an
// empty list when the file cannot be read or the process has no children.
QList<pid_t> Children(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<pid_t> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& word : file.readAll().simplified().split(' '))
        if (!word.isEmpty())
            out << static_cast<pid_t>(word.toInt());
    return out;
}

// The front ends a launcher runs; its other children (xrandr and the like) are left out.
QList<pid_t> FrontEnds(pid_t launcher) {
    QList<pid_t> out;
    for (pid_t child : Children(launcher)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
        // The first NUL-separated field of cmdline is argv[0]; only programs whose path ends in
        // "/Ludora" count, so ludora-session and other tools are skipped.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').value(0).endsWith("/Ludora"))
            out << child;
    }
    return out;
}

// The one cabinet folder the read-only tests share, installed once; its name
// holds a blank, a dollar sign and a letter outside ASCII, as a user's folder may.
class CabinetTest : public ::testing::Test {
protected:
    // Installs and configures once for all CabinetTest cases; if the install fails, Configure is
    // skipped and each test's SetUp fails with the install output.
    static void SetUpTestSuite() {
        s_root = new QTemporaryDir;
        // The folder name holds a blank, a dollar sign and a non-ASCII letter, so every path built
        // from s_folder tests quoting and encoding.
        s_folder = s_root->path() + QString::fromUtf8("/my $cabinet \u00e9");
        s_install = Install(s_folder);
        if (s_install.exitCode == 0)
            Configure(s_folder);
    }
    static void TearDownTestSuite() {
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(s_install.exitCode, 0) << qPrintable(s_install.output);
        ASSERT_TRUE(m_runtime.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        // Each test gets its own XDG_RUNTIME_DIR, passed on to every process started through
        // Start.
        m_env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    }
    void TearDown() override {
        // Kills each still-running process's children before the process itself, since a SIGKILL
        // to a launcher alone would leave its front ends running.
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                for (pid_t child : Children(static_cast<pid_t>(p->processId())))
                    kill(child, SIGKILL);
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    // Keeps every process in m_processes so TearDown can reap it; the returned reference stays
    // valid because the QProcess lives behind a unique_ptr and does not move when the vector
    // grows.
    QProcess& Start(const QString& program, const QStringList& args = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_env);
        p->setProcessChannelMode(channels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000));
        m_processes.push_back(std::move(p));
        return *m_processes.back();
    }
    // The front end the launcher runs now, once its main window shows.
    static pid_t FrontEndWithWindow(QProcess& launcher, pid_t other = 0) {
        pid_t found = 0;
        WaitFor(
            [&] {
                for (pid_t child : FrontEnds(static_cast<pid_t>(launcher.processId())))
                    if (child != other && HasWindow(child, MainTitle))
                        found = child;
                return found != 0 || launcher.state() == QProcess::NotRunning;
            },
            30000);
        return found;
    }

    // Shared by all tests of the suite; deleting s_root in TearDownTestSuite removes the installed
    // folder.
    static inline QTemporaryDir* s_root = nullptr;
    static inline QString s_folder;
    static inline Result s_install;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(CabinetTest, InstalledFrontEndShowsItsMainWindow) {
    for (const char* file : {"Ludora", "LudoraConfig", "ludora-dbtool", "ludora-session", "ludora-setup", "ludora.svg"})
        EXPECT_TRUE(QFile::exists(s_folder + "/" + file)) << file;
    QProcess& frontEnd = Start(s_folder + "/Ludora");
    EXPECT_TRUE(WaitFor([&] { return HasWindow(static_cast<pid_t>(frontEnd.processId()), MainTitle); }, 30000));
    EXPECT_TRUE(QDir(s_folder + "/Temp").exists()) << "the scratch folder beside the installed program";
    frontEnd.terminate();
    ASSERT_TRUE(frontEnd.waitForFinished(15000));
    // 128 + 15 = 143, the shell's convention for an end by SIGTERM.
    EXPECT_EQ(frontEnd.exitCode(), 128 + SIGTERM) << "a shutdown on a signal is no close by the user";
}

TEST_F(CabinetTest, DesktopEntriesAreValidAndPointIntoTheFolder) {
    QTemporaryDir home;
    // HOME points to a temporary folder and the XDG data and config variables are removed, so
    // ludora-setup writes under that home, where the paths below look.
    m_env.insert("HOME", home.path());
    m_env.remove("XDG_DATA_HOME");
    m_env.remove("XDG_CONFIG_HOME");
    const QString sessions = home.path() + "/xsessions";
    for (const QStringList& args : {QStringList{"menu"}, QStringList{"autostart"}, QStringList{"xsession", sessions}}) {
        const Result r = RunTool(s_folder + "/ludora-setup", args, m_env);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.output);
    }
    const struct {
        QString file;
        QString program;
        QString category;
    } entries[] = {
        {home.path() + "/.local/share/applications/ludora.desktop", "Ludora", "Game;"},
        {home.path() + "/.local/share/applications/ludora-config.desktop", "LudoraConfig", "Settings;"},
        {home.path() + "/.config/autostart/ludora-session.desktop", "ludora-session", "Game;"},
        {sessions + "/ludora.desktop", "ludora-session", "Game;"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(qPrintable(e.file));
        // Each entry is checked by desktop-file-validate's exit code and by the absence of "error"
        // in its output.
        const Result valid = RunTool("desktop-file-validate", {e.file});
        EXPECT_EQ(valid.exitCode, 0) << qPrintable(valid.output);
        EXPECT_FALSE(valid.output.contains("error")) << qPrintable(valid.output);
        QFile file(e.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The Exec value unescaped: the string escapes, then the quoting.
        const QRegularExpressionMatch exec =
            QRegularExpression("^Exec=\"(.*)\"", QRegularExpression::MultilineOption).match(text);
        ASSERT_TRUE(exec.hasMatch()) << qPrintable(text);
        QString program = exec.captured(1);
        // A stored \\$ first becomes \$ by undoing the doubled backslash, then $ by undoing the
        // quoting escape for backslash, quote, backtick or dollar.
        program.replace("\\\\", "\\");
        program.replace(QRegularExpression(R"(\\([\\"`$]))"), "\\1");
        EXPECT_EQ(program, s_folder + "/" + e.program);
        EXPECT_TRUE(text.contains("Icon=" + s_folder + "/ludora.svg"));
        EXPECT_TRUE(text.contains("Categories=" + e.category));
    }
    // The remove command, given the same sessions folder, must delete all four entries.
    const Result removed = RunTool(s_folder + "/ludora-setup", {"remove", sessions}, m_env);
    EXPECT_EQ(removed.exitCode, 0);
    for (const auto& e : entries)
        EXPECT_FALSE(QFile::exists(e.file)) << qPrintable(e.file);
}

// Closed by the user (its close button: the window manager's close request),
// the session ends and runs LUDORA_AFTER_CLOSE. Stopped from outside (a
// SIGTERM to the front end alone), it ends too, says so, and runs nothing:
// the after-close command may be a power-off.
TEST_F(CabinetTest, SessionEndsWhenTheFrontEndIsClosedAndRunsAfterCloseOnlyForTheUser) {
    const struct {
        const char* what;
        std::function<bool(pid_t)> close;
        int sessionStatus;
        bool afterClose;
    } cases[] = {
        {"close request", [](pid_t frontEnd) { return RequestClose(frontEnd, MainTitle); }, 0, true},
        {"SIGTERM", [](pid_t frontEnd) { return kill(frontEnd, SIGTERM) == 0; }, 128 + SIGTERM, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir marks;
        // The after-close command touches a mark file in a per-case folder, so the file's
        // existence tells whether the command ran.
        m_env.insert("LUDORA_AFTER_CLOSE", "touch '" + marks.path() + "/closed'");
        // Separate channels keep stderr apart so the session log can be read at the end.
        QProcess& launcher = Start(s_folder + "/ludora-session", {"--session"}, QProcess::SeparateChannels);
        const pid_t frontEnd = FrontEndWithWindow(launcher);
        ASSERT_NE(frontEnd, 0);
        ASSERT_TRUE(c.close(frontEnd));
        // Records every front end seen until the launcher ends; more than the first means the
        // session started one again.
        QList<pid_t> started{frontEnd};
        WaitFor(
            [&] {
                for (pid_t child : FrontEnds(static_cast<pid_t>(launcher.processId())))
                    if (!started.contains(child))
                        started << child;
                return launcher.state() == QProcess::NotRunning;
            },
            20000);
        ASSERT_EQ(launcher.state(), QProcess::NotRunning) << "the session did not end";
        EXPECT_EQ(started.size(), 1) << "started again";
        EXPECT_EQ(launcher.exitCode(), c.sessionStatus);
        EXPECT_EQ(QFile::exists(marks.path() + "/closed"), c.afterClose);
        const QString log = QString::fromLocal8Bit(launcher.readAllStandardError());
        EXPECT_EQ(log.contains("Ludora was stopped from outside (signal 15)"), !c.afterClose) << qPrintable(log);
        EXPECT_FALSE(log.contains("could not give the display mode back")) << qPrintable(log);
        // The screen is back at the Xvfb width after the session ends, in both cases.
        EXPECT_EQ(ScreenWidth(), 1920);
    }
}

TEST_F(CabinetTest, KilledFrontEndGetsTheModeBackAndStartsAgain) {
    QProcess& launcher = Start(s_folder + "/ludora-session");
    const pid_t first = FrontEndWithWindow(launcher);
    ASSERT_NE(first, 0);
    // 1024 is the width Configure stored, so the front end has switched the mode.
    ASSERT_EQ(ScreenWidth(), 1024);

    // SIGKILL gives the front end no chance to restore the mode itself; the launcher must do it.
    kill(first, SIGKILL);
    // Given back before the next front end (3 s of splash) switches again.
    pid_t second = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (pid_t child : FrontEnds(static_cast<pid_t>(launcher.processId())))
                if (child != first)
                    second = child;
            return second != 0;
        },
        10000));
    // The mode must be back at 1920 within 2 s, before the new front end shows its main window.
    EXPECT_TRUE(WaitFor([] { return ScreenWidth() == 1920; }, 2000)) << "mode not given back first";
    EXPECT_FALSE(HasWindow(second, MainTitle));
    // Passing first keeps the killed front end from being found again.
    EXPECT_EQ(FrontEndWithWindow(launcher, first), second);
    EXPECT_EQ(ScreenWidth(), 1024);

    // Ending the session from outside closes the front end the normal way.
    launcher.terminate();
    ASSERT_TRUE(launcher.waitForFinished(20000));
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(ScreenWidth(), 1920);
}

TEST_F(CabinetTest, LauncherGivesUpAfterThreeRestartsWithinAMinute) {
    QProcess& launcher = Start(s_folder + "/ludora-session");
    QList<pid_t> killed;
    // Kills each new front end as soon as it is seen; the 50 s budget stays under the minute the
    // restarts must fall within.
    WaitFor(
        [&] {
            for (pid_t child : FrontEnds(static_cast<pid_t>(launcher.processId()))) {
                if (!killed.contains(child)) {
                    kill(child, SIGKILL);
                    killed << child;
                }
            }
            return launcher.state() == QProcess::NotRunning;
        },
        50000);
    ASSERT_EQ(launcher.state(), QProcess::NotRunning);
    EXPECT_NE(launcher.exitCode(), 0);
    EXPECT_EQ(killed.size(), 4) << "one start and three restarts";
}

// A request to end that comes while no front end runs (between a crash and
// the restart) ends the session: nothing is started any more.
TEST_F(CabinetTest, TermDuringARestartStartsNoFrontEnd) {
    // The restart asks the time once the crash is logged; a slow clock holds
    // the session there, with no front end running, while the test signals it.
    QTemporaryDir bin;
    // The fake date creates the asked file, sleeps 1 s, then runs the real date; put first on
    // PATH, it holds the session inside that second.
    const QString asked = bin.path() + "/asked";
    QFile date(bin.path() + "/date");
    ASSERT_TRUE(date.open(QIODevice::WriteOnly));
    date.write(QStringLiteral("#!/bin/sh\n: > '%1'\nsleep 1\nexec /usr/bin/date \"$@\"\n").arg(asked).toUtf8());
    date.close();
    ASSERT_TRUE(date.setPermissions(date.permissions() | QFileDevice::ExeOwner));
    m_env.insert("PATH", bin.path() + ":" + m_env.value("PATH"));

    QProcess& launcher = Start(s_folder + "/ludora-session");
    const pid_t first = FrontEndWithWindow(launcher);
    ASSERT_NE(first, 0);
    kill(first, SIGKILL);
    // Once asked exists the session is in its slow clock call, with the killed front end gone and
    // no new one yet.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(asked); }, 10000));
    EXPECT_TRUE(FrontEnds(static_cast<pid_t>(launcher.processId())).isEmpty());
    launcher.terminate();
    QList<pid_t> started;
    WaitFor(
        [&] {
            for (pid_t child : FrontEnds(static_cast<pid_t>(launcher.processId())))
                if (!started.contains(child))
                    started << child;
            return launcher.state() == QProcess::NotRunning;
        },
        15000);
    EXPECT_TRUE(started.isEmpty()) << "a front end was started after the request to end";
    ASSERT_EQ(launcher.state(), QProcess::NotRunning);
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(ScreenWidth(), 1920);
}

// A start the front end refuses on purpose is said once (its box), reported
// by the session, never repeated, and is no normal close either.
TEST_F(CabinetTest, RefusedStartIsReportedAndNotRepeated) {
    QTemporaryDir marks;
    // A database path that does not exist makes the front end refuse to start and show an Error
    // box.
    m_env.insert("LUDORA_DATABASE", marks.path() + "/missing.fdb");
    m_env.insert("LUDORA_AFTER_CLOSE", "touch '" + marks.path() + "/closed'");
    QProcess& launcher = Start(s_folder + "/ludora-session", {"--session"}, QProcess::SeparateChannels);
    QList<pid_t> started;
    pid_t boxShown = 0;
    WaitFor(
        [&] {
            for (pid_t child : FrontEnds(static_cast<pid_t>(launcher.processId()))) {
                if (!started.contains(child))
                    started << child;
                // boxShown makes each front end's box get a single Return to dismiss it.
                if (child != boxShown && HasWindow(child, "Error")) {
                    boxShown = child;
                    SendKeyBurst({XK_Return});
                }
            }
            return launcher.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_EQ(launcher.state(), QProcess::NotRunning) << "started " << started.size() << " times";
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(launcher.exitCode(), 3);
    const QString log = QString::fromLocal8Bit(launcher.readAllStandardError());
    EXPECT_TRUE(log.contains("Ludora refused to start")) << qPrintable(log);
    // A refused start does not run the after-close command.
    EXPECT_FALSE(QFile::exists(marks.path() + "/closed"));
}

// The front end's environment, as it was given at its start.
QMap<QString, QString> EnvironmentOf(pid_t pid) {
    QMap<QString, QString> out;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            out.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
    }
    return out;
}

// ludora-session.conf is read as NAME=VALUE lines: the README's examples set
// their variables, and a line that would run something, expand something or
// set another name, is over 64 KiB or holds a NUL byte, is skipped and
// logged, while the rest of the file counts.
TEST_F(CabinetTest, SettingsFileIsReadAsAssignmentsAndWhatItSkipsIsLogged) {
    // The file goes into the shared installed folder; the scope guard removes it even when an
    // assert returns early, so later tests do not read it.
    QFile conf(s_folder + "/ludora-session.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QByteArray("# Switch the machine off when the front end is closed:\n"
                          "LUDORA_AFTER_CLOSE=\"systemctl poweroff\"\n"
                          "LUDORA_WINDOW_MANAGER=openbox\n"
                          "exit 0\n"
                          "LUDORA_SLOW=$(sleep 60)\n"
                          "LUDORA_DATABASE=$LUDORA_NEVER_SET/data.fdb\n"
                          "PATH=/nowhere\n"
                          "LUDORA_TWO=a; touch '" +
                          QFile::encodeName(m_runtime.path()) +
                          "/ran'\n"
                          "export ISC_USER=SYSDBA\n"
                          "export LUDORA_NOTE='a $b'\"  c\"   # a comment\n"
                          "LUDORA_LONG=" +
                          QByteArray(70000, 'x') +
                          "\n"
                          "LUDORA_NUL=a" +
                          QByteArray(1, '\0') +
                          "b\n"
                          "LUDORA_DATABASE='" +
                          QFile::encodeName(s_folder) + "/data.fdb'\n"));
    conf.close();
    const auto removeConf = qScopeGuard([&] { conf.remove(); });
    QProcess& launcher = Start(s_folder + "/ludora-session", {}, QProcess::SeparateChannels);
    // Well before the sleep's 60 s: nothing in the file is run.
    const pid_t frontEnd = FrontEndWithWindow(launcher);
    ASSERT_NE(frontEnd, 0) << qPrintable(QString::fromLocal8Bit(launcher.readAllStandardError()));
    const QMap<QString, QString> env = EnvironmentOf(frontEnd);
    EXPECT_EQ(env.value("LUDORA_AFTER_CLOSE"), "systemctl poweroff");
    EXPECT_EQ(env.value("LUDORA_WINDOW_MANAGER"), "openbox");
    EXPECT_EQ(env.value("ISC_USER"), "SYSDBA");
    EXPECT_EQ(env.value("LUDORA_NOTE"), "a $b  c");
    // The PATH line is skipped, so the front end keeps the test's own PATH.
    EXPECT_EQ(env.value("PATH"), m_env.value("PATH"));
    EXPECT_EQ(env.value("LUDORA_DATABASE"), s_folder + "/data.fdb") << "a bad line costs only itself";
    for (const char* name : {"LUDORA_SLOW", "LUDORA_TWO", "LUDORA_LONG", "LUDORA_NUL"})
        EXPECT_FALSE(env.contains(name)) << name;
    // The touch on LUDORA_TWO's line never ran.
    EXPECT_FALSE(QFile::exists(m_runtime.path() + "/ran"));
    launcher.terminate();
    ASSERT_TRUE(launcher.waitForFinished(20000));
    EXPECT_EQ(launcher.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(launcher.readAllStandardError());
    for (int line : {4, 5, 6, 7, 8, 11, 12})
        EXPECT_TRUE(log.contains(QStringLiteral("ludora-session.conf: line %1 skipped").arg(line))) << line << "\n"
                                                                                                    << qPrintable(log);
    for (int line : {9, 13})
        EXPECT_FALSE(log.contains(QStringLiteral("line %1 skipped").arg(line))) << line << "\n" << qPrintable(log);
    // The skipped value's text must not be echoed into the log.
    EXPECT_FALSE(log.contains("sleep")) << "values stay out of the log";
}

// Started with SIGHUP and SIGINT ignored (as under nohup, which bash cannot
// undo), the session says at once which requests will not end it.
TEST_F(CabinetTest, SignalsIgnoredAtTheStartAreLogged) {
    // bash sets HUP and INT to ignored and execs the session, which inherits those dispositions;
    // the path comes in as $0, so its blank and dollar are not parsed again.
    QProcess& launcher =
        Start("bash", {"-c", "trap '' HUP INT; exec \"$0\"", s_folder + "/ludora-session"}, QProcess::SeparateChannels);
    ASSERT_NE(FrontEndWithWindow(launcher), 0);
    launcher.terminate();
    ASSERT_TRUE(launcher.waitForFinished(20000));
    EXPECT_EQ(launcher.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(launcher.readAllStandardError());
    EXPECT_TRUE(log.contains("so they will not end it: SIGHUP SIGINT\n")) << qPrintable(log);
}

// Installing again, as an upgrade does, leaves the owner's data.fdb as it was.
TEST(Install, SecondInstallKeepsDataFdbAsItWas) {
    // Uses its own folder, not the shared one, since it installs over it.
    QTemporaryDir root;
    const QString folder = root.path() + "/cabinet";
    const Result first = Install(folder);
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.output);
    Configure(folder);
    const QByteArray before = FileHash(folder + "/data.fdb");
    ASSERT_FALSE(before.isEmpty());

    const Result second = Install(folder);
    ASSERT_EQ(second.exitCode, 0) << qPrintable(second.output);
    EXPECT_EQ(FileHash(folder + "/data.fdb"), before);
    const Result rows =
        RunTool(folder + "/ludora-dbtool", {"exec", folder + "/data.fdb", "select DISPLAYNAME from SYSTEMS"});
    // The row written by Configure is still there after the second install.
    EXPECT_EQ(rows.output.trimmed(), "Cabinet System");
}

// A bare install has no folder to go to: it says which command to use and
// puts nothing anywhere.
TEST(Install, WithoutAPrefixIsRefusedWithTheCommand) {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR points to an empty temporary root, so anything the refused install wrote would
    // appear there.
    env.insert("DESTDIR", root.path());
    const Result r = RunTool(CMake, {"--install", BuildDir}, env);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("cmake --install build --prefix ~/ludora")) << qPrintable(r.output);
    // Hidden entries count too: the root must stay fully empty.
    EXPECT_TRUE(QDir(root.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace

int main(int argc, char** argv) {
    // An engine lock folder of this test's own (inherited by the programs it
    // starts): the shared default one can be held up by any other program.
    QTemporaryDir lockFolder;
    // Set before any test starts a process, so every program launched inherits this lock folder.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder.path()));
    // Unset so that only tests which set LUDORA_DATABASE in m_env pass a database path.
    qunsetenv("LUDORA_DATABASE");
    // Runs the tests on an Xvfb screen of 1920 x 1200, after adding a 1024 x 768 mode at 60 Hz,
    // the size Configure stores.
    return RunTestsOnXvfb(argc, argv, 1920, 1200, [&] {
        AddOutputMode(1024, 768, 60);
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
