#pragma once

#include "platform/TerminationSignals.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ludora::widgets {

// What a termination signal does to a program's windows: every open dialog
// gives way at once (a box waiting for OK would hold the shutdown up for as
// long as nobody presses it), then the main window is closed through its
// normal close. One instance per process.
class SignalShutdown : public QObject {
    Q_OBJECT
public:
    explicit SignalShutdown(QObject* parent = nullptr);

    // On a request during Exec(), window is closed (which gives the screen
    // back and ends the loop) as soon as no dialog's loop is left on the
    // stack: closing it inside one would leave it mapped. Before Exec()
    // main() looks at platform::TerminationSignals::Requested() itself after
    // each step.
    void CloseOnRequest(QWidget* window);
    // The application's message loop.
    int Exec();

private:
    void CloseWindowWhenSafe();

    platform::TerminationSignals m_signals;
    QPointer<QWidget> m_window;
    bool m_inExec = false;
};

} // namespace ludora::widgets
