/*
 * Checks, around each gtest case, that the case leaves the shared test process and X server as it
 * found them. WatchCaseState appends a listener. At each case start it notes the descendant
 * processes and the visible top-level windows, and puts the pointer back in the middle of the
 * screen. At each case end it collects every departure into one failure: new processes, new
 * windows, the screen mode, the mode record, the panel and the single-instance lock. It undoes
 * each departure as it finds it. The screen mode is noted once, when the listener is built, not
 * before each case.
 */
#include "tests/support/CaseState.h"

#include "platform/DisplayMode.h"
#include "platform/DisplayModeRecord.h"
#include "platform/InstanceGuard.h"
#include "tests/support/DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>

#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace ludora::test {

namespace {

using platform::DisplayMode;
using platform::DisplayModeRecord;
using platform::ScreenMode;

// Every process below this one, with its name; zombies included, as a child
// nobody waited for is left behind too.
std::map<pid_t, QString> Descendants() {
    // Both maps come from one pass over /proc. Entries whose stat cannot be read, because the
    // process has already gone, are skipped.
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, QString> nameOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        // lastIndexOf finds the bracket that closes comm even when comm holds ')' itself.
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After ") " come the state and then the parent's pid. For "42 (a b) S 7 ..." the rest is
        // "S 7 ...", so rest[1] is "7".
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() < 2)
            continue;
        parentOf[pid] = rest[1].toInt();
        nameOf[pid] = QString::fromLocal8Bit(text.mid(open + 1, close - open - 1));
    }
    std::map<pid_t, QString> below;
    // Breadth-first from this process: each round adds the children of the previous round's pids,
    // and the below check keeps a pid from being visited twice.
    std::set<pid_t> frontier{getpid()};
    while (!frontier.empty()) {
        std::set<pid_t> next;
        for (const auto& [pid, parent] : parentOf)
            if (frontier.count(parent) && !below.count(pid)) {
                below[pid] = nameOf[pid];
                next.insert(pid);
            }
        frontier = std::move(next);
    }
    return below;
}

// Processes are matched by pid alone.
std::map<pid_t, QString> NewSince(const std::map<pid_t, QString>& before) {
    std::map<pid_t, QString> added;
    for (const auto& entry : Descendants())
        if (!before.count(entry.first))
            added.insert(entry);
    return added;
}

// Each call lasts at least ms: events are handled first, when an application exists, and then the
// thread sleeps.
void Pump(int ms) {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ms);
}

std::set<QWindow*> ShownWindows() {
    std::set<QWindow*> shown;
    // The cast is null under a plain QCoreApplication or with no application, and then no windows
    // are reported.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible())
                shown.insert(w);
    return shown;
}

int RootWidth() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    const int width = WidthOfScreen(DefaultScreenOfDisplay(d));
    XCloseDisplay(d);
    return width;
}

// On a server without a window manager a fresh server's focus follows the
// pointer, which sits in the middle of the screen.
void ResetPointerAndFocus() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    Screen* s = DefaultScreenOfDisplay(d);
    XWarpPointer(d, None, RootWindowOfScreen(s), 0, 0, 0, 0, WidthOfScreen(s) / 2, HeightOfScreen(s) / 2);
    // Focus is set only when no DesktopSession runs; with a window manager running, the manager
    // decides the focus.
    if (!DesktopSession::Current())
        XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XCloseDisplay(d);
}

class CaseStateWatch : public ::testing::EmptyTestEventListener {
public:
    // DisplayMode::Current is read once for the whole run, so every case is checked against the
    // mode the process started with.
    CaseStateWatch() : m_mode(DisplayMode::Current()) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        m_processes = Descendants();
        m_windows = ShownWindows();
        ResetPointerAndFocus();
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        QStringList left;
        // Every check runs and appends to left, so one case's report lists all that it left
        // behind.
        CheckProcesses(left);
        CheckWindows(left);
        CheckScreen(left);
        CheckLock(left);
        if (!left.isEmpty())
            ADD_FAILURE() << "The case did not leave the test process as it found it:\n  "
                          << left.join(QStringLiteral("\n  ")).toStdString();
    }

private:
    void CheckProcesses(QStringList& left) {
        // Children ending as the case ends get a moment to be reaped.
        QElapsedTimer timer;
        timer.start();
        std::map<pid_t, QString> added = NewSince(m_processes);
        // Polls every 20 ms for up to 3 s while new descendants remain, giving children that are
        // just exiting time to be reaped.
        while (!added.empty() && timer.elapsed() < 3000) {
            Pump(20);
            added = NewSince(m_processes);
        }
        for (const auto& [pid, name] : added) {
            left << QStringLiteral("process %1 (%2) still there; killed").arg(pid).arg(name);
            // Killed without a blocking wait. The WNOHANG loop below reaps only the children that
            // have already exited.
            kill(pid, SIGKILL);
        }
        for (const auto& entry : added)
            waitpid(entry.first, nullptr, WNOHANG);
    }

    void CheckWindows(QStringList& left) {
        for (QWindow* w : ShownWindows())
            if (!m_windows.count(w)) {
                left << QStringLiteral("window \"%1\" still shown; hidden").arg(w->title());
                w->hide();
            }
    }

    void CheckScreen(QStringList& left) {
        const std::optional<ScreenMode> now = DisplayMode::Current();
        // Compared only when both modes are known and only by size. The switch back also restores
        // the recorded refresh rate.
        if (m_mode && now && (now->width != m_mode->width || now->height != m_mode->height)) {
            left << QStringLiteral("screen mode %1x%2 instead of %3x%4; switched back")
                        .arg(now->width)
                        .arg(now->height)
                        .arg(m_mode->width)
                        .arg(m_mode->height);
            DisplayMode::Switch(m_mode->width, m_mode->height, m_mode->refreshHz);
        }
        if (DisplayModeRecord::Read()) {
            left << QStringLiteral("a screen-mode record left behind; removed");
            DisplayModeRecord::Remove();
        }
        if (DesktopSession::Current()) {
            // The panel redraws itself once given back; that takes a moment.
            const int width = RootWidth();
            QElapsedTimer timer;
            timer.start();
            // Polls every 20 ms for up to 3 s, because the panel is redrawn after the screen is
            // given back.
            while (!PanelShownAcross(width) && timer.elapsed() < 3000)
                Pump(20);
            if (!PanelShownAcross(width))
                left << QStringLiteral("the panel is not shown across the screen");
        }
    }

    void CheckLock(QStringList& left) {
        platform::InstanceGuard guard;
        // Acquire succeeds only when no one holds the lock. It is released at once so that the
        // next case can take it.
        if (guard.Acquire())
            guard.Release();
        else
            left << QStringLiteral("the single-instance lock is still held");
    }

    const std::optional<ScreenMode> m_mode;
    std::map<pid_t, QString> m_processes;
    std::set<QWindow*> m_windows;
};

} // namespace

void WatchCaseState() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseStateWatch);
}

} // namespace ludora::test
