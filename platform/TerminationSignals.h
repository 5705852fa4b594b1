#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

namespace ludora::platform {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal delivered on the GUI
// thread, so the program can leave through its normal shutdown (screen and
// panels given back) instead of dying where it stands. One instance per
// process.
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

    // On a request during Exec(), window is closed (which gives the screen
    // back and ends the loop) as soon as no dialog's loop is left on the
    // stack: closing it inside one would leave it mapped. Before Exec()
    // main() looks at Requested() itself after each step.
    void CloseOnRequest(QWidget* window);
    // The application's message loop.
    int Exec();

signals:
    // Emitted on the GUI thread once any open dialogs have been closed.
    void TerminationRequested();

private:
    void CloseWindowWhenSafe();

    QSocketNotifier* m_notifier = nullptr;
    QPointer<QWidget> m_window;
    bool m_inExec = false;
};

} // namespace ludora::platform
