#pragma once

// A real front end started as a child process on the benchmark's X server,
// watched from outside: its windows, their repaints (XDamage) and its CPU time.

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

typedef struct _XDisplay Display;

namespace ludora::bench {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d);
double Median(std::vector<double> v);
// The value a fraction of the way up the sorted values (0: the smallest).
double Quantile(std::vector<double> v, double fraction);

// ROM-like names: words, a number, a region tag and an extension out of a mix
// in which about half match "*.smc;*.sfc;*.zip" (and "*.7z").
QStringList RomNames(int count, unsigned seed);
// Creates count empty files in folder (made first); false on the first failure.
bool MakeRomFolder(const QString& folder, int count, unsigned seed);

// The front end copied into folder (where data.fdb is expected), run with a
// runtime folder of its own so its instance lock meets no other copy.
class FrontEnd {
public:
    FrontEnd(const QString& exe, const QString& folder);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Spawns it; false when that failed.
    bool Start();
    pid_t Pid() const { return m_pid; }
    // Asks it to close (SIGTERM), killing it if it does not end in time.
    void Stop();

private:
    std::string m_exe;
    QString m_runtime;
    pid_t m_pid = -1;
};

// What every benchmark stands on: an X server of its own, 1920 x 1200 with a
// 1024 x 768 mode to switch to, a connection to it and a scratch folder.
// Ready() says (on stderr) what failed.
class Stage {
public:
    Stage();
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    bool Ready() const;
    Display* display() const { return m_display; }
    QString Path(const QString& name) const;
    QString Folder() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    Display* m_display = nullptr;
};

// The front end to measure: the path given as the first argument, else the
// one built with the benchmarks.
QString FrontEndPath(int argc, char** argv, const char* built);

// Starts the front end, waits for its main window and gives it the keyboard;
// the window, or 0 after saying on stderr what failed.
unsigned long StartFocused(FrontEnd& frontEnd, Display* d);

// The one-pass C listing of folder with the front end's masks, in
// milliseconds; listed gets the number of names. The current folder is kept.
double TimeBaseline(const QString& folder, long* listed = nullptr);

// Waits until pid shows a viewable top-level window named title; returns it
// (0 on time-out or when the process ended).
unsigned long WaitForWindow(Display* d, pid_t pid, const QString& title, int timeoutMs, Clock::time_point* when);

// Repaints of one window and the CPU time of its process, seen from outside.
class RepaintWatch {
public:
    RepaintWatch(Display* d, unsigned long window, pid_t pid);
    ~RepaintWatch();
    bool Valid() const { return m_damage != 0; }

    // Sends the keys (X keysyms) through the X server in one flush and waits
    // until the window has not been repainted, nor the process busy, for
    // quietMs. Returns the milliseconds from the send to the last repaint or
    // busy moment, whichever came later; negative on time-out or when nothing
    // was repainted.
    double KeysToIdle(const std::vector<unsigned long>& keysyms, int quietMs = 400, int timeoutMs = 60000);
    // The window's pixels as they are now.
    std::vector<unsigned char> Snapshot();

private:
    Display* m_display;
    unsigned long m_window;
    pid_t m_pid;
    unsigned long m_damage = 0;
    int m_damageEvent = 0;
};

// StartFocused, then a watch on the main window's repaints; null after saying
// on stderr what failed.
std::unique_ptr<RepaintWatch> StartWatched(FrontEnd& frontEnd, Display* d);

} // namespace ludora::bench
