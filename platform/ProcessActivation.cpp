#include "platform/ProcessActivation.h"

#include "platform/KeyboardFocus.h"
#include "platform/ProcessWindows.h"
#include "platform/WindowManager.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>

#include "platform/XConnection.h"

namespace ludora::platform {

namespace {

// How soon a first window, or the end of what the leader left, is seen.
constexpr int PollMs = 100;

// What can change which of the program's windows show, or leave the
// keyboard with no window.
constexpr long RootEvents = SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask;

// Stops and lets go of a notifier; possibly called from its own signal, so
// it is deleted once control is back in the event loop.
void Retire(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

} // namespace

ProcessActivation::ProcessActivation(QObject* parent) : QObject(parent) {
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &ProcessActivation::Poll);
}

ProcessActivation* ProcessActivation::Instance() {
    // Owned by the application object, so it goes before the event loop does.
    static QPointer<ProcessActivation> instance;
    if (!instance && QCoreApplication::instance())
        instance = new ProcessActivation(QCoreApplication::instance());
    return instance;
}

void ProcessActivation::Watch(std::function<bool(pid_t)> owns, std::function<bool()> alive,
                              std::function<void()> windowsGone, std::function<void()> ended, int leaderEndedFd) {
    ProcessActivation* self = Instance();
    if (!self)
        return;
    Cancel();
    if (!owns)
        return;
    self->m_owns = std::move(owns);
    self->m_managed = WindowManager::Running();
    self->m_shown = false;
    self->m_alive = std::move(alive);
    self->m_windowsGone = std::move(windowsGone);
    self->m_ended = std::move(ended);
    self->m_changed = true;
    self->Listen();
    if (leaderEndedFd >= 0) {
        self->m_leaderEnded = std::make_unique<QSocketNotifier>(leaderEndedFd, QSocketNotifier::Read);
        connect(self->m_leaderEnded.get(), &QSocketNotifier::activated, self, [self] {
            // Readable for good once it fires.
            Retire(self->m_leaderEnded);
            self->FitTimer();
            self->Poll();
        });
    }
    self->FitTimer();
}

void ProcessActivation::Cancel() {
    ProcessActivation* self = Instance();
    if (!self)
        return;
    self->m_timer.stop();
    Retire(self->m_leaderEnded);
    self->Unlisten();
    self->m_alive = nullptr;
    self->m_windowsGone = nullptr;
    self->m_ended = nullptr;
    self->m_owns = nullptr;
    self->m_shown = false;
}

bool ProcessActivation::Watching() {
    ProcessActivation* self = Instance();
    return self && self->m_alive;
}

void ProcessActivation::FitTimer() {
    const bool needed = m_alive && (!m_shown || !m_leaderEnded);
    if (!needed)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void ProcessActivation::Poll() {
    // Only processes that live are ours to look at: their ids may be reused.
    if (m_alive && !m_alive()) {
        auto gone = m_shown ? m_windowsGone : nullptr;
        auto ended = m_ended;
        Cancel();
        if (ended)
            ended();
        if (gone)
            gone();
        return;
    }
    // Until a window shows, its owner may not be known as the program's yet
    // when the window maps: look on every tick, as no event follows.
    if (!m_shown)
        m_changed = true;
    if (m_changed)
        TakeEvents();
}

void ProcessActivation::Listen() {
    Unlisten();
    Display* d = XConnection::Get();
    if (!d)
        return;
    m_display = d;
    XSelectInput(d, DefaultRootWindow(d), RootEvents);
    XFlush(d);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { TakeEvents(); });
    // Events another caller of the connection read in wait in Xlib's queue,
    // and the socket tells nothing of them: look whenever the event loop
    // turns (before a wait, or a pass that does not wait). Counting them asks
    // no server.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        const auto takeQueued = [this] {
            // A connection given up is never freed, so its queue can be read.
            auto* queued = static_cast<Display*>(m_display);
            if (queued && XEventsQueued(queued, QueuedAlready) > 0)
                TakeEvents();
        };
        m_beforeWait = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, takeQueued);
        m_passWithoutWait = connect(dispatcher, &QAbstractEventDispatcher::awake, this, takeQueued);
    }
    // What showed before the listening began.
    m_changed = true;
}

void ProcessActivation::Unlisten() {
    disconnect(m_beforeWait);
    disconnect(m_passWithoutWait);
    Retire(m_notifier);
    auto* d = static_cast<Display*>(m_display);
    m_display = nullptr;
    if (!d || d != XConnection::Get())
        return;
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
    XSync(d, True);
}

void ProcessActivation::TakeEvents() {
    // Xlib ends the program on a read from a server that has gone.
    if (m_display != XConnection::Get())
        Listen();
    auto* d = static_cast<Display*>(m_display);
    if (!d)
        return;
    // XPending reads what waits on the socket; the queue may also hold what
    // another caller's request read in.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // A move or a restack alone changes nothing that is watched.
        if (event.type != ConfigureNotify)
            m_changed = true;
    }
    if (!m_changed || !m_owns)
        return;
    m_changed = false;
    Look();
}

void ProcessActivation::Look() {
    if (const WindowId window = ProcessWindows::FindWindowOf(m_owns)) {
        if (!m_shown || (!m_managed && KeyboardFocus::Current() == 0))
            KeyboardFocus::Give(window);
        m_shown = true;
        FitTimer();
    } else if (m_shown) {
        m_shown = false;
        FitTimer();
        // Copied: the call may start a new watch.
        if (auto gone = m_windowsGone)
            gone();
    }
}

} // namespace ludora::platform
