#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ludora::platform {

namespace {

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int sig) {
    const int savedErrno = errno;
    // The handlers block each other, so the first one is kept.
    if (g_signal == 0)
        g_signal = sig;
    g_requested = 1;
    const char c = 1;
    // Only async-signal-safe work here; a full pipe just means a request is already pending.
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &c, 1);
    errno = savedErrno;
}

void Catch() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : Caught)
        sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : Caught)
        sigaction(sig, &sa, nullptr);
}

} // namespace

void TerminationSignals::Install() {
    if (g_pipe[0] >= 0)
        return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    Catch();
}

void TerminationSignals::Reclaim() {
    if (g_pipe[0] < 0)
        return;
    for (int sig : Caught) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != OnSignal) {
            Catch();
            return;
        }
    }
}

bool TerminationSignals::Requested() {
    return g_requested != 0;
}

int TerminationSignals::RequestedSignal() {
    return g_signal;
}

int TerminationSignals::ExitStatus(int status) {
    return g_signal != 0 ? 128 + g_signal : status;
}

bool TerminationSignals::SleepUnlessRequested(int ms) {
    if (Requested())
        return true;
    // The pipe is only watched, not read: the notifier still sees the byte later.
    pollfd watch{g_pipe[0], POLLIN, 0};
    if (g_pipe[0] < 0) {
        usleep(static_cast<useconds_t>(ms) * 1000);
        return Requested();
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    while (!Requested()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long left = (deadline.tv_sec - now.tv_sec) * 1000L + (deadline.tv_nsec - now.tv_nsec) / 1000000L;
        if (left <= 0)
            break;
        poll(&watch, 1, static_cast<int>(left));
    }
    return Requested();
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    Install();
    if (g_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        emit TerminationRequested();
    });
}

// The handlers stay: what runs after this (the toolkit's and the database
// engine's teardown) is still part of the shutdown a signal asked for.
TerminationSignals::~TerminationSignals() = default;

} // namespace ludora::platform
