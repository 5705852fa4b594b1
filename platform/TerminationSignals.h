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

    // Catches the signals from now on; call first thing in main() so that
    // none arriving before the event loop runs is lost. Idempotent.
    static void Install();
    // Whether one of the signals has arrived; safe at any time.
    static bool Requested();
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
