// Start-up of the real front end, from process start to its main window being
// viewable, less the splash's fixed pause; the database open is measured on
// the same file and reported on its own.

#include "ConfigStatements.h"
#include "DataSet.h"
#include "Database.h"
#include "FrontEndFixture.h"
#include "X11Windows.h"
#include "XRandrModes.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Runs = 7;
constexpr double SplashPauseMs = 3000.0;
constexpr int WindowTimeoutMs = 20000;
const char* const MainTitle = "Ludora - Quillmere";
const char* const OpenOnceFlag = "--open-once";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What the front end does with the file before it shows anything.
double TimedOpen(const QString& path) {
    const auto t0 = Clock::now();
    ludora::Database db;
    db.SetDatabaseName(path);
    db.Open();
    ludora::DataSet systems(db);
    systems.SetSelectSql(ludora::QrySystemsSelect);
    ludora::DataSet config(db);
    config.SetSelectSql(ludora::QryConfigSelect);
    systems.Open();
    config.Open();
    db.Close();
    return Ms(Clock::now() - t0);
}

// The environment of the children, with their own runtime folder so the
// instance lock never meets a front end the user runs.
std::vector<std::string> ChildEnvironment(const QString& runtimeDir) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.emplace_back(*e);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.toStdString());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

pid_t Spawn(const std::string& program, std::vector<std::string> args, std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions = nullptr) {
    args.insert(args.begin(), program);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// A first open in a fresh process: the client library's first load is part of it.
bool ColdOpen(const QString& dbPath, std::vector<std::string>& env, double& ms) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const pid_t pid = Spawn("/proc/self/exe", {OpenOnceFlag, dbPath.toStdString()}, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    ms = std::atof(out.c_str());
    return true;
}

// Windows of a dying client vanish between the listing and the questions.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

bool MainWindowViewable(Display* d, pid_t pid) {
    return ludora::test::HasViewableWindow(d, pid, MainTitle);
}

bool Reap(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        usleep(10000);
    }
    return false;
}

// Milliseconds from spawn to the main window being viewable; negative on failure.
double TimedStart(Display* d, const std::string& exe, std::vector<std::string>& env) {
    // Map events of top-level windows wake the wait; the listing decides.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, True);
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(exe, {}, env);
    if (pid <= 0)
        return -1;
    double result = -1;
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    while (Ms(Clock::now() - t0) < WindowTimeoutMs) {
        poll(&pfd, 1, 5);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        if (MainWindowViewable(d, pid)) {
            result = Ms(Clock::now() - t0);
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
    }
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
    XSync(d, True);
    kill(pid, SIGTERM);
    if (!Reap(pid, 10000)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return result;
}

int OpenOnce(const char* path) {
    try {
        std::printf("%.3f\n", TimedOpen(QString::fromLocal8Bit(path)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "open: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], OpenOnceFlag) == 0)
        return OpenOnce(argv[2]);

    using namespace ludora::test;
    EnsureRuntimeDir();
    XvfbServer xvfb(1920, 1200);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    AddOutputMode(1024, 768, 60);

    QTemporaryDir dir;
    QTemporaryDir runtime;
    if (!dir.isValid() || !runtime.isValid())
        return 1;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString exe = dir.filePath("Ludora");
    const QString dbPath = dir.filePath("data.fdb");
    const QString roms = dir.filePath("roms");
    QDir().mkpath(roms);
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QString("Game %1 (U).%2").arg(i).arg(i % 4 == 3 ? "txt" : i % 2 ? "sfc" : "smc");
    MakeFiles(roms, names);
    if (!QFile::copy(QStringLiteral(LUDORA_EXE_PATH), exe)) {
        std::fprintf(stderr, "cannot copy the front end\n");
        return 1;
    }
    try {
        SystemRow system{"Demo System", "*.smc;*.sfc;*.zip", "true", roms, roms + "/"};
        MakeDatabase(dbPath, ConfigRow{}, {system});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }

    std::vector<std::string> env = ChildEnvironment(runtime.path());
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    XSetErrorHandler(IgnoreXErrors);

    std::vector<double> totals, cold, warm;
    for (int run = 0; run < Runs; ++run) {
        const double ms = TimedStart(d, exe.toStdString(), env);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the main window did not show\n", run + 1);
            XCloseDisplay(d);
            return 1;
        }
        totals.push_back(ms - SplashPauseMs);

        double coldMs = 0;
        if (!ColdOpen(dbPath, env, coldMs)) {
            std::fprintf(stderr, "run %d: the database open failed\n", run + 1);
            XCloseDisplay(d);
            return 1;
        }
        cold.push_back(coldMs);
    }
    XCloseDisplay(d);

    try {
        TimedOpen(dbPath); // this process's own first load stays out of the warm figure
        for (int run = 0; run < Runs; ++run)
            warm.push_back(TimedOpen(dbPath));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }

    const double total = Median(totals);
    const double coldMedian = Median(cold);
    std::printf("runs: %d, medians in ms\n", Runs);
    std::printf("total (window viewable - %.0f ms splash): %8.1f ms (min %.1f, max %.1f)\n", SplashPauseMs, total,
                *std::min_element(totals.begin(), totals.end()), *std::max_element(totals.begin(), totals.end()));
    std::printf("database open, cold (first in a process): %8.1f ms\n", coldMedian);
    std::printf("database open, warm: %8.1f ms\n", Median(warm));
    std::printf("rest (total - cold open): %8.1f ms\n", total - coldMedian);
    return 0;
}
