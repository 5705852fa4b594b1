#include "platform/ProcessActivation.h"

#include "platform/KeyboardFocus.h"
#include "platform/ProcessWindows.h"
#include "platform/WindowManager.h"

#include <QCoreApplication>
#include <QPointer>

namespace ludora::platform {

namespace {

// Often enough that a key pressed right after the window shows is not lost,
// rarely enough that a running game does not notice.
constexpr int PollMs = 100;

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
                              std::function<void()> windowsGone, std::function<void()> ended) {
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
    self->m_timer.start();
}

void ProcessActivation::Cancel() {
    ProcessActivation* self = Instance();
    if (!self)
        return;
    self->m_timer.stop();
    self->m_alive = nullptr;
    self->m_windowsGone = nullptr;
    self->m_ended = nullptr;
    self->m_owns = nullptr;
    self->m_shown = false;
}

bool ProcessActivation::Watching() {
    ProcessActivation* self = Instance();
    return self && self->m_timer.isActive();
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
    if (const WindowId window = ProcessWindows::FindWindowOf(m_owns)) {
        if (!m_shown || (!m_managed && KeyboardFocus::Current() == 0))
            KeyboardFocus::Give(window);
        m_shown = true;
    } else if (m_shown) {
        m_shown = false;
        // Copied: the call may start a new watch.
        if (auto gone = m_windowsGone)
            gone();
    }
}

} // namespace ludora::platform
