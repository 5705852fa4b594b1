#include "frontend/EmulatorLaunch.h"

#include "platform/CommandLine.h"
#include "platform/KeyboardFocus.h"
#include "platform/OutputLog.h"
#include "platform/ProcessActivation.h"
#include "platform/TerminationSignals.h"
#include "widgets/KeyboardOnShow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace ludora {

bool EmulatorRunning = false;
platform::ChildProcess EmulatorProcess;

namespace {

// Where the keyboard goes back to when no modal window of ours is open.
QPointer<QWidget> KeyboardHome;
// Since the last successful start.
QElapsedTimer EmulatorClock;
QString EmulatorOutputFile;
int CloseBoundMs = CloseByMessagesBoundMs;
int CloseGraceMs = platform::ChildProcess::DefaultGraceMs;

// One line on the error output, which a cabinet session keeps: where an
// owner looks when a game does not start. Nothing is shown on screen.
void LogLine(const QString& line) {
    const QByteArray bytes = "Ludora: " + line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString EmulatorName() {
    return QString("%1 (pid %2)").arg(EmulatorProcess.Program()).arg(EmulatorProcess.ProcessId());
}

// The window of ours in front: an open picker or box, else the main window.
QWidget* FrontWindow() {
    QWidget* front = QApplication::activeModalWidget();
    return front ? front : KeyboardHome.data();
}

// The keyboard goes to the window of ours that is in front; Qt gives it to
// the control that had it.
void ReturnKeyboard() {
    QWidget* front = FrontWindow();
    if (front && front->isVisible())
        platform::KeyboardFocus::Give(front->winId());
}

// After a start that failed, the window in front takes the keyboard back,
// through the manager where one runs.
bool FailedStart() {
    widgets::TakeKeyboard(FrontWindow());
    return false;
}

QString SignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return QString("signal %1").arg(signal);
    }
}

void EmulatorEnded() {
    LogLine(QString("%1 ended by itself after %2 ms").arg(EmulatorName()).arg(EmulatorClock.elapsed()));
}

} // namespace

QString LaunchCommand::Text() const {
    return commandLine + " \"" + gamePath + "\"";
}

QStringList LaunchCommand::Arguments() const {
    QStringList arguments = platform::SplitCommandLine(commandLine);
    arguments.append(gamePath);
    return arguments;
}

void LogFailedStart(const LaunchCommand& command, const QString& workingFolder, const QString& reason) {
    LogLine(QString("could not start %1 in \"%2\": %3").arg(command.Text(), workingFolder, reason));
}

bool EmulatorBusy() {
    return EmulatorRunning && EmulatorProcess.GroupAlive();
}

bool StartEmulator(const LaunchCommand& command, const QString& workingFolder) {
    // The previous record is dropped; its handles are released, not leaked.
    platform::ProcessActivation::Cancel();
    EmulatorProcess.Release();
    // Without a program the game file itself would be run: never start that.
    if (platform::SplitCommandLine(command.commandLine).isEmpty()) {
        LogLine(QString("could not start %1: the command line names no program").arg(command.Text()));
        return FailedStart();
    }
    // The emulator's own words on why a game did not start, for the owner.
    const platform::UniqueFd output =
        EmulatorOutputFile.isEmpty() ? platform::UniqueFd() : platform::OutputLog::Begin(EmulatorOutputFile);
    int error = 0;
    if (!EmulatorProcess.Start(command.Arguments(), workingFolder, &error, output.Get())) {
        LogFailedStart(command, workingFolder, QString::fromLocal8Bit(std::strerror(error)));
        return FailedStart();
    }
    EmulatorRunning = true;
    EmulatorClock.start();
    const QString kept = output.Valid() ? QString("; its output goes to \"%1\"").arg(EmulatorOutputFile) : QString();
    LogLine(QString("started %1 with \"%2\" in \"%3\"%4").arg(EmulatorName(), command.gamePath, workingFolder, kept));
    platform::ProcessActivation::Watch([](pid_t pid) { return EmulatorProcess.Owns(pid); },
                                       [] { return EmulatorProcess.GroupAlive(); }, &ReturnKeyboard, &EmulatorEnded,
                                       EmulatorProcess.LeaderEndedFd());
    return true;
}

void SetCloseBound(int ms) {
    CloseBoundMs = ms;
}

int CloseBound() {
    return CloseBoundMs;
}

void SetCloseGrace(int ms) {
    CloseGraceMs = ms;
}

void CloseEmulatorProcess(bool byWindows) {
    const int boundMs = CloseBoundMs;
    const int graceMs = CloseGraceMs;
    platform::ProcessActivation::Cancel();
    if (EmulatorProcess.Valid()) {
        const QString name = EmulatorName();
        const auto result = EmulatorProcess.Close(byWindows ? platform::ChildProcess::CloseMode::ByWindows
                                                            : platform::ChildProcess::CloseMode::Terminate,
                                                  boundMs, graceMs);
        QStringList why;
        const bool signalled = result.ending == platform::ChildProcess::Ending::BySigterm ||
                               result.ending == platform::ChildProcess::Ending::BySigkill;
        if (signalled && result.cause == platform::ChildProcess::Cause::Leaving)
            why << QString("Ludora was asked to end by %1")
                       .arg(SignalName(platform::TerminationSignals::RequestedSignal()));
        if (signalled && result.cause == platform::ChildProcess::Cause::BoundPassed)
            why << (result.windowsAsked > 0
                        ? QString("its windows were asked to close, and it was still running after "
                                  "%1 ms")
                        : QString("it showed no window to close, and was still running after %1 ms"))
                       .arg(boundMs);
        if (result.ending == platform::ChildProcess::Ending::BySigkill)
            why << QString("it was still running %1 ms after SIGTERM").arg(graceMs);
        const QString ms = QString::number(result.elapsedMs);
        const QString reasons = why.isEmpty() ? QString() : ": " + why.join(", and ");
        switch (result.ending) {
        case platform::ChildProcess::Ending::NotRunning:
            LogLine(QString("%1 had already ended").arg(name));
            break;
        case platform::ChildProcess::Ending::ByWindows:
            LogLine(QString("closed %1 by its windows in %2 ms").arg(name, ms));
            break;
        case platform::ChildProcess::Ending::BySigterm:
            LogLine(QString("ended %1 by SIGTERM in %2 ms%3").arg(name, ms, reasons));
            break;
        case platform::ChildProcess::Ending::BySigkill:
            LogLine(QString("killed %1 by SIGKILL in %2 ms%3").arg(name, ms, reasons));
            break;
        }
    }
    EmulatorProcess.Release();
    EmulatorRunning = false;
    ReturnKeyboard();
}

void SetKeyboardHome(QWidget* window) {
    KeyboardHome = window;
}

void SetEmulatorOutputFile(const QString& path) {
    EmulatorOutputFile = path;
}

} // namespace ludora
