#include "platform/ProcessActivation.h"

#include "platform/ProcessWindows.h"
#include "platform/WindowManager.h"

#include <QCoreApplication>
#include <QPointer>

namespace ludora::platform {

namespace {

constexpr int PollMs = 50;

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

void ProcessActivation::ActivateWhenShown(pid_t pid, int timeoutMs) {
    ProcessActivation* self = Instance();
    if (!self)
        return;
    self->m_timer.stop();
    if (pid <= 0 || !WindowManager::Running())
        return;
    self->m_pid = pid;
    self->m_timeoutMs = timeoutMs;
    self->m_elapsed.start();
    self->m_timer.start();
}

void ProcessActivation::Cancel() {
    if (ProcessActivation* self = Instance())
        self->m_timer.stop();
}

void ProcessActivation::Poll() {
    if (const WindowId window = ProcessWindows::FindProcessWindow(m_pid)) {
        m_timer.stop();
        WindowManager::Activate(window);
    } else if (m_elapsed.elapsed() >= m_timeoutMs) {
        m_timer.stop();
    }
}

} // namespace ludora::platform
