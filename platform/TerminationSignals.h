#pragma once

#include <QObject>

class QSocketNotifier;

namespace ludora::platform {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal delivered on the GUI
// thread, so the program can leave through its normal shutdown (screen and
// panels given back) instead of dying where it stands. One instance per
// process; what a program closes on it is the widget layer's business.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Catches the signals from now on, until the process ends (a second
    // request during the shutdown must not cut it short); call first thing
    // in main() so that none arriving before the event loop runs is lost.
    // Idempotent.
    static void Install();
    // Catches them again where a library loaded since has put its own
    // handlers in their place; nothing before Install().
    static void Reclaim();
    // Whether one of the signals has arrived; safe at any time.
    static bool Requested();
    // The first of them to arrive; 0 while none has.
    static int RequestedSignal();
    // What a program that shut down cleanly ends with: 128 + the signal that
    // asked it to, as a shell reports a process the signal ended, so that
    // whoever started it can tell that from a close by the user; else status.
    static int ExitStatus(int status);
    // Blocks up to ms without dispatching events; returns early, with true,
    // once a termination is requested.
    static bool SleepUnlessRequested(int ms);

signals:
    // Emitted on the GUI thread once per batch of signals.
    void TerminationRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ludora::platform
