#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace ludora::platform {

// Hands the keyboard to a started program and back. A program's window gets
// the keyboard as soon as it shows, as a new process's window comes to the
// front on other systems: a window manager would keep it behind ours while
// the user is busy with ours (focus-stealing prevention), and without a
// manager nobody gives it the keyboard unless the program takes it itself.
// Once the program's windows have all gone, the owner is told, so it can
// take the keyboard back. alive is asked ten times a second while no window
// shows or the leader has ended (and always when there is no leaderEndedFd),
// so it must be cheap; while a window shows and the leader lives nothing is
// asked: the descriptor tells of the leader's end. The windows are looked for
// while none has shown, and after that only when the X server tells of a
// window mapped, unmapped or gone, a root property changed, or the keyboard
// moved to or from the root (the layer's shared connection listens to the
// root). GUI thread only; needs the application object.
class ProcessActivation : public QObject {
    Q_OBJECT
public:
    // Watches the windows of the processes owns accepts for as long as alive
    // says they live. Its topmost window gets the keyboard when the first one
    // shows, and again whenever one shows after all had gone; without a
    // window manager also when the keyboard has fallen to no window while
    // the program still shows one. windowsGone is called each time the
    // shown windows have all gone, their end included; ended once the
    // processes have ended, which ends the watch. leaderEndedFd, when not -1,
    // turns readable once the first process has ended; it must stay open for
    // the watch. Replaces any earlier watch.
    static void Watch(std::function<bool(pid_t)> owns, std::function<bool()> alive, std::function<void()> windowsGone,
                      std::function<void()> ended, int leaderEndedFd = -1);
    // Ends the watch; nothing more is called.
    static void Cancel();
    // Whether a watch is on.
    static bool Watching();

private:
    explicit ProcessActivation(QObject* parent);
    static ProcessActivation* Instance();
    void Poll();
    // Windows are looked for again only after the X server told of a change.
    void Listen();
    void Unlisten();
    void TakeEvents();
    void Look();
    // Asks alive only while something else than a descriptor must tell of
    // the end, or no window has shown yet.
    void FitTimer();

    QTimer m_timer;
    // The shared connection listened on, and its readiness.
    void* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_beforeWait;
    QMetaObject::Connection m_passWithoutWait;
    // The leader's end, while it has not come.
    std::unique_ptr<QSocketNotifier> m_leaderEnded;
    bool m_changed = false;
    std::function<bool(pid_t)> m_owns;
    bool m_managed = false;
    bool m_shown = false;
    std::function<bool()> m_alive;
    std::function<void()> m_windowsGone;
    std::function<void()> m_ended;
};

} // namespace ludora::platform
