#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <sys/types.h>

namespace ludora::platform {

// Hands the keyboard to a started program and back. A program's window gets
// the keyboard as soon as it shows, as a new process's window comes to the
// front on other systems: a window manager would keep it behind ours while
// the user is busy with ours (focus-stealing prevention), and without a
// manager nobody gives it the keyboard unless the program takes it itself.
// Once the program's windows have all gone, the owner is told, so it can
// take the keyboard back. GUI thread only; needs the application object.
class ProcessActivation : public QObject {
    Q_OBJECT
public:
    // Watches the windows of the processes owns accepts for as long as alive
    // says they live. Its topmost window gets the keyboard when the first one
    // shows, and again whenever one shows after all had gone; without a
    // window manager also when the keyboard has fallen to no window while
    // the program still shows one. windowsGone is called each time the
    // shown windows have all gone, their end included; ended once the
    // processes have ended, which ends the watch. Replaces any earlier watch.
    static void Watch(std::function<bool(pid_t)> owns, std::function<bool()> alive, std::function<void()> windowsGone,
                      std::function<void()> ended);
    // Ends the watch; nothing more is called.
    static void Cancel();
    // Whether a watch is on.
    static bool Watching();

private:
    explicit ProcessActivation(QObject* parent);
    static ProcessActivation* Instance();
    void Poll();

    QTimer m_timer;
    std::function<bool(pid_t)> m_owns;
    bool m_managed = false;
    bool m_shown = false;
    std::function<bool()> m_alive;
    std::function<void()> m_windowsGone;
    std::function<void()> m_ended;
};

} // namespace ludora::platform
