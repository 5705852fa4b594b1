#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <sys/types.h>

namespace ludora::platform {

// Brings a newly started program to the front with the keyboard as soon as
// it shows a window. A window manager would otherwise keep a new window of
// another program behind ours while the user is busy with ours (focus-stealing
// prevention), and the program would not get the keys. Without a window
// manager nothing is done. GUI thread only; needs the application object.
class ProcessActivation : public QObject {
    Q_OBJECT
public:
    // Watches for pid's topmost window for up to timeoutMs and activates it
    // once. Replaces any earlier watch.
    static void ActivateWhenShown(pid_t pid, int timeoutMs = 10000);
    // Forgets the watch, for a program closed before it showed.
    static void Cancel();

private:
    explicit ProcessActivation(QObject* parent);
    static ProcessActivation* Instance();
    void Poll();

    QTimer m_timer;
    QElapsedTimer m_elapsed;
    pid_t m_pid = 0;
    int m_timeoutMs = 0;
};

} // namespace ludora::platform
