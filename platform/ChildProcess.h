#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

namespace ludora::platform {

// Owner of one started process and the process group it leads. Nobody waits
// for the process, yet it never stays a zombie: a reaper thread of its own
// collects exactly this pid (children that other code owns are left alone),
// with or without a running event loop, and even after Release().
class ChildProcess {
public:
    ChildProcess() = default;
    // Does not kill: the process outlives its record, like a closed handle.
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (looked up in PATH when it holds no "/") with the
    // whole list as its argument vector, each argument encoded back to the
    // exact bytes of its file name. The process gets a new session and
    // process group, workingDir as its current directory, /dev/null as
    // stdin/stdout/stderr, no other descriptor, default signal handling and
    // the caller's environment. Any failure (empty list, program missing or
    // not executable, working directory empty, missing or not a folder)
    // returns false and leaves *this empty; a child that could not exec is
    // reaped before returning. A running process held before is released.
    // error, when given, receives the errno of a failed start.
    bool Start(const QStringList& arguments, const QString& workingDir, int* error = nullptr);

    // 0 when empty.
    pid_t ProcessId() const;
    bool Valid() const;
    // SIGKILL to the whole process group (a launcher script and what it
    // started), only while that group still exists, so a reused pid is never
    // hit. False when empty or nothing was left to kill.
    bool TerminateGroup();
    // How an emulator is asked to end.
    enum class CloseMode { ByWindows, Terminate };
    // How it did end.
    enum class Ending {
        NotRunning, // nothing of the group was left to close
        ByWindows,  // the group ended within the bound, its windows asked to close
        BySigterm,  // the group was gone within the grace after SIGTERM
        BySigkill,  // still there after the grace
    };
    struct CloseResult {
        Ending ending = Ending::NotRunning;
        qint64 elapsedMs = 0;
    };
    // ByWindows: the windows of every process of the group, topmost first,
    // are asked to close one at a time, also those that show during the
    // wait, and the close is done once the whole group has ended: no window
    // left is no end (a program may be saving, or not have shown one yet).
    // A group still running after boundMs gets the terminate way. Only a
    // group that still exists is looked at, so no window of a process that
    // is not ours is ever asked. A termination signal to this program
    // (TerminationSignals) skips the windows, or cuts their wait short: the
    // program is leaving, so the terminate way follows at once.
    // Terminate: SIGTERM to the group, so a program can leave cleanly, then
    // SIGKILL if any member is still alive after graceMs.
    CloseResult Close(CloseMode mode, int boundMs, int graceMs = DefaultGraceMs);
    static constexpr int DefaultCloseBoundMs = 5000;
    static constexpr int DefaultGraceMs = 1000;

    // The program as it was started (arguments[0]); empty when empty.
    QString Program() const;
    // Whether any process of the group is still alive (zombies do not count).
    bool GroupAlive() const;

    // Forgets the process without killing it; it is still reaped when it ends.
    void Release();
    // True once the process has ended and been reaped.
    bool HasExited() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ludora::platform
