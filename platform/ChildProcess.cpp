#include "platform/ChildProcess.h"

#include "platform/FileNames.h"
#include "platform/ProcessTree.h"
#include "platform/ProcessWindows.h"
#include "platform/TerminationSignals.h"
#include "platform/UniqueFd.h"

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ludora::platform {

struct ChildProcess::State {
    pid_t pid = 0;
    // The leader's start time: what came after it may be its descendant.
    unsigned long long start = 0;
    QString program;
    // Held while reaping and while signalling: as long as the leader is not
    // reaped, its pid (and so the group id) cannot be given to anyone else.
    // Guards members too.
    std::mutex mutex;
    std::atomic<bool> reaped = false;
    // Told when the leader is reaped, so the descendants are looked at again
    // at once.
    std::condition_variable reapedNow;
    // Readable once the leader has ended: asks the process itself, not /proc.
    UniqueFd ended;
    struct Member {
        unsigned long long start = 0;
        bool dead = false;
    };
    // Every descendant seen besides the leader, its own session or not, by
    // pid; kept until it is gone from /proc, so an ended one that comes to
    // us as its parent ends is still collected.
    std::map<pid_t, Member> members;
};

namespace {

// RAII for the spawn attribute objects; they own memory in glibc.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ok = false;

    SpawnSetup() {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = true;
    }
    ~SpawnSetup() {
        if (!ok)
            return;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool Prepare(SpawnSetup& setup, const QByteArray& workingDir, int outputFd) {
    if (!setup.ok)
        return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Ignored signals and the mask survive exec; the emulator must not
    // inherit ours (a front end ignoring SIGPIPE, say).
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    auto* actions = &setup.actions;
    return posix_spawnattr_setflags(&setup.attributes, flags) == 0 &&
           posix_spawnattr_setsigmask(&setup.attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&setup.attributes, &all) == 0 &&
           posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           (outputFd >= 0 ? posix_spawn_file_actions_adddup2(actions, outputFd, 1)
                          : posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0)) == 0 &&
           posix_spawn_file_actions_adddup2(actions, 1, 2) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0 &&
           posix_spawn_file_actions_addchdir_np(actions, workingDir.constData()) == 0;
}

// Often enough that a launcher which ends right after starting a program of
// its own session is seen before it goes; cheap: a few small /proc reads.
// While nothing changes the period doubles up to TrackMaxMs: a game that
// runs for hours starts no processes, and one whose parent ends comes to
// us and is found all the same.
constexpr int TrackMs = 50;
constexpr int TrackMaxMs = 1600;

// Leaders of every ChildProcess not reaped yet: children of ours that are
// no descendant of another one.
std::mutex LeadersMutex;
std::set<pid_t> Leaders;

bool IsLeader(pid_t pid) {
    std::lock_guard lock(LeadersMutex);
    return Leaders.count(pid) != 0;
}

// Brings state.members up to date; state.mutex is held. Descendants are
// followed from parent to child, so one that starts a session of its own
// still counts. One whose parent ended comes to this process (a child
// subreaper, see Start); it counts when it is newer than the leader and
// not of this process's session, which holds this program's other children.
void Track(ChildProcess::State& state) {
    std::vector<pid_t> parents;
    if (!state.reaped)
        parents.push_back(state.pid);
    for (const auto& [pid, member] : state.members)
        parents.push_back(pid);
    for (size_t i = 0; i < parents.size(); ++i) {
        const pid_t parent = parents[i];
        for (const pid_t child : ChildrenOf(parent)) {
            if (child == state.pid || state.members.count(child))
                continue;
            const std::optional<ProcessStat> stat = ReadProcessStat(child);
            if (!stat || stat->parent != parent)
                continue;
            // The children read are those of the process parent names still.
            if (parent != state.pid) {
                const std::optional<ProcessStat> now = ReadProcessStat(parent);
                if (!now || now->start != state.members[parent].start)
                    continue;
            }
            state.members[child] = {stat->start, stat->Dead()};
            parents.push_back(child);
        }
    }
    const pid_t self = getpid();
    const pid_t session = getsid(0);
    for (const pid_t child : ChildrenOf(self)) {
        if (child == state.pid || state.members.count(child) || IsLeader(child))
            continue;
        const std::optional<ProcessStat> stat = ReadProcessStat(child);
        if (stat && stat->parent == self && stat->start >= state.start && stat->session != session)
            state.members[child] = {stat->start, stat->Dead()};
    }
    for (auto it = state.members.begin(); it != state.members.end();) {
        const std::optional<ProcessStat> stat = ReadProcessStat(it->first);
        if (!stat || stat->start != it->second.start) {
            it = state.members.erase(it);
            continue;
        }
        it->second.dead = stat->Dead();
        // Ended with us as its parent: collected here, by its pid alone.
        if (it->second.dead && stat->parent == self && waitpid(it->first, nullptr, WNOHANG) == it->first) {
            it = state.members.erase(it);
            continue;
        }
        ++it;
    }
}

// The descendants as last followed, and which of them have ended.
std::vector<std::pair<pid_t, bool>> Members(const ChildProcess::State& state) {
    std::vector<std::pair<pid_t, bool>> members;
    for (const auto& [pid, member] : state.members)
        members.emplace_back(pid, member.dead);
    return members;
}

// Whether the leader's process has ended. /proc shows the leader a zombie
// as soon as its main thread is gone, while its other threads may still
// run (or still be leaving): the pidfd is readable only once all are gone.
bool LeaderEnded(const ChildProcess::State& state) {
    if (state.reaped)
        return true;
    if (state.ended.Valid()) {
        pollfd ended{state.ended.Get(), POLLIN, 0};
        return poll(&ended, 1, 0) != 0;
    }
    const std::optional<ProcessStat> leader = ReadProcessStat(state.pid);
    return !leader || leader->Dead();
}

// Whether the leader or a descendant is alive; state.mutex is held. One
// that has ended but is not yet collected (a zombie) is gone: it will never
// act again.
bool AnyAlive(ChildProcess::State& state) {
    Track(state);
    if (!LeaderEnded(state))
        return true;
    for (const auto& [pid, member] : state.members) {
        if (!member.dead)
            return true;
    }
    return false;
}

bool Owned(const ChildProcess::State& state, pid_t pid) {
    if (pid == state.pid)
        return !state.reaped;
    const auto it = state.members.find(pid);
    return it != state.members.end() && !it->second.dead;
}

// sig to the leader's group and to every descendant; state.mutex is held.
// False when nothing was left to signal.
bool SignalAll(ChildProcess::State& state, int sig) {
    Track(state);
    const pid_t group = state.pid;
    bool sent = false;
    // Once the leader is reaped only a group that still exists keeps the id
    // from being reused; signal it only then.
    if (!state.reaped || kill(-group, 0) == 0)
        sent = kill(-group, sig) == 0;
    for (const auto& [pid, member] : state.members) {
        if (!member.dead && SignalIfSame(pid, member.start, sig))
            sent = true;
    }
    return sent;
}

} // namespace

ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::Start(const QStringList& arguments, const QString& workingDir, int* error, int outputFd) {
    Release();
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return fail(EINVAL);
    if (workingDir.isEmpty())
        return fail(ENOENT);

    std::vector<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString& argument : arguments)
        bytes.push_back(EncodeFileName(argument));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // A descendant whose parent ends comes to us instead of to init, so it
    // can still be found, closed and collected.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    SpawnSetup setup;
    if (!Prepare(setup, EncodeFileName(workingDir), outputFd))
        return fail(ENOMEM);
    // glibc reports a failed chdir or exec as the return value and has
    // already reaped that child; a zero return means the program runs.
    pid_t pid = 0;
    if (const int spawnError =
            posix_spawnp(&pid, argv.front(), &setup.actions, &setup.attributes, argv.data(), environ);
        spawnError != 0)
        return fail(spawnError);

    auto state = std::make_shared<State>();
    state->pid = pid;
    // Unreaped, the pid is ours: its start time is the leader's.
    state->start = ReadProcessStat(pid).value_or(ProcessStat{}).start;
    state->program = arguments.front();
    // Unreaped, the pid cannot name another process yet.
    state->ended = UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    {
        std::lock_guard lock(LeadersMutex);
        Leaders.insert(pid);
    }
    try {
        std::thread([state] {
            siginfo_t info{};
            // Wait without reaping first, so the reap itself happens under the
            // lock that signalling takes.
            while (waitid(P_PID, state->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            std::lock_guard lock(state->mutex);
            while (waitpid(state->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            state->reaped = true;
            state->reapedNow.notify_all();
            std::lock_guard leaders(LeadersMutex);
            Leaders.erase(state->pid);
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper it would turn into a zombie; better not to run it.
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::lock_guard leaders(LeadersMutex);
        Leaders.erase(pid);
        return fail(EAGAIN);
    }
    try {
        // Follows the descendants while any is left, so that one whose parent
        // ends is still known, and collects those that end as our children;
        // also after Release().
        std::thread([state] {
            auto period = std::chrono::milliseconds(TrackMs);
            std::unique_lock lock(state->mutex);
            for (;;) {
                const bool wasReaped = state->reaped;
                state->reapedNow.wait_for(lock, period, [&] { return state->reaped != wasReaped; });
                const auto before = Members(*state);
                Track(*state);
                if (state->reaped && state->members.empty())
                    return;
                const bool changed = state->reaped != wasReaped || Members(*state) != before;
                period = changed ? std::chrono::milliseconds(TrackMs)
                                 : std::min(period * 2, std::chrono::milliseconds(TrackMaxMs));
            }
        }).detach();
    } catch (const std::system_error&) {
        // Its descendants could not be followed; the reaper collects it.
        kill(-pid, SIGKILL);
        return fail(EAGAIN);
    }
    m_state = std::move(state);
    return true;
}

pid_t ChildProcess::ProcessId() const {
    return m_state ? m_state->pid : 0;
}

bool ChildProcess::Valid() const {
    return m_state != nullptr;
}

bool ChildProcess::TerminateGroup() {
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return SignalAll(*m_state, SIGKILL);
}

bool ChildProcess::GroupAlive() const {
    if (!m_state)
        return false;
    // While the leader lives the group does: no need to read /proc, asked
    // ten times a second while a game runs.
    if (m_state->ended.Valid() && !LeaderEnded(*m_state))
        return true;
    std::lock_guard lock(m_state->mutex);
    return AnyAlive(*m_state);
}

int ChildProcess::LeaderEndedFd() const {
    return m_state && m_state->ended.Valid() ? m_state->ended.Get() : -1;
}

bool ChildProcess::Owns(pid_t pid) const {
    if (!m_state || pid <= 0)
        return false;
    std::lock_guard lock(m_state->mutex);
    return Owned(*m_state, pid);
}

ChildProcess::CloseResult ChildProcess::Close(CloseMode mode, int boundMs, int graceMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    Cause cause = Cause::Asked;
    int asked = 0;
    auto result = [&](Ending ending) { return CloseResult{ending, elapsed.elapsed(), cause, asked}; };
    if (!m_state || !GroupAlive())
        return result(Ending::NotRunning);
    State& state = *m_state;
    if (TerminationSignals::Requested()) {
        cause = Cause::Leaving;
    } else if (mode == CloseMode::ByWindows) {
        bool ended;
        {
            // Held throughout: the leader stays unreaped, so its pid stays ours.
            std::lock_guard lock(state.mutex);
            ended = ProcessWindows::CloseWindowsUntilEnded([&state](pid_t owner) { return Owned(state, owner); },
                                                           [&state] { return AnyAlive(state); }, boundMs, 1000,
                                                           &TerminationSignals::Requested, &asked);
        }
        if (ended)
            return result(Ending::ByWindows);
        cause = TerminationSignals::Requested() ? Cause::Leaving : Cause::BoundPassed;
    }
    {
        std::lock_guard lock(state.mutex);
        if (!SignalAll(state, SIGTERM))
            return result(Ending::NotRunning);
    }
    QElapsedTimer grace;
    grace.start();
    while (grace.elapsed() < graceMs) {
        if (!GroupAlive())
            return result(Ending::BySigterm);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!GroupAlive())
        return result(Ending::BySigterm);
    TerminateGroup();
    return result(Ending::BySigkill);
}

QString ChildProcess::Program() const {
    return m_state ? m_state->program : QString();
}

void ChildProcess::Release() {
    m_state.reset();
}

bool ChildProcess::HasExited() const {
    return m_state && m_state->reaped;
}

} // namespace ludora::platform
