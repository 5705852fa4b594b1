#pragma once

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace ludora {

// The last started emulator. Only a successful start sets the flag and only
// CloseEmulator clears it; nothing watches the process in between.
extern bool EmulatorRunning;
extern platform::ChildProcess EmulatorProcess;

// What to start: the emulator's stored command line and the game file. The
// game path always travels as one argument of its own, so no character in a
// file name can add, drop or change an argument.
struct LaunchCommand {
    QString commandLine;
    QString gamePath;

    // The command line as a person would read it: the stored command line,
    // a blank and the game path in double quotes.
    QString Text() const;
    QStringList Arguments() const;
};

// Whether an emulator started by us still runs: then no other may start (the
// record of the first would be lost, and with it every way to close it). One
// that ended by itself leaves EmulatorRunning set, but is not running.
bool EmulatorBusy();

// The line of a start that was not made, with why; also for a start refused
// before it was tried.
void LogFailedStart(const LaunchCommand& command, const QString& workingFolder, const QString& reason);

// Starts the emulator; a start that fails changes nothing and shows nothing,
// but gives the keyboard back to the window of ours in front. Each start,
// failed start and close is logged as one line on the error output. True
// when it runs. The emulator gets the keyboard once its window shows, and
// the keyboard home gets it back when its windows have gone.
bool StartEmulator(const LaunchCommand& command, const QString& workingFolder);

// How long closing by window messages may take before the emulator's process
// group gets SIGTERM instead.
inline constexpr int CloseByMessagesBoundMs = platform::ChildProcess::DefaultCloseBoundMs;

// Tests shorten the close bound; nothing else does.
void SetCloseBound(int ms);
int CloseBound();
// How long an emulator may take to leave after SIGTERM; tests on a busy
// machine lengthen it.
void SetCloseGrace(int ms);

// Ends EmulatorProcess: by its windows (then SIGTERM at the close bound) or
// by SIGTERM, SIGKILL after the grace; logs how; clears EmulatorRunning and
// gives the keyboard back.
void CloseEmulatorProcess(bool byWindows);

// The window the keyboard goes back to when no modal window of ours is open.
void SetKeyboardHome(QWidget* window);

// Where each start keeps the emulator's own output (standard output and
// error, the first mebibyte), replacing what the last start kept; empty:
// the output is dropped.
void SetEmulatorOutputFile(const QString& path);

} // namespace ludora
