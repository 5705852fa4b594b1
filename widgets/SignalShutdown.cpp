/*
 * On a termination request, every visible top-level dialog is rejected, then the window from
 * CloseOnRequest() is closed and the loop quit. This happens only while Exec() runs, and only once
 * no nested event loop is left, retrying every 10 ms until then.
 */
#include "widgets/SignalShutdown.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>

namespace ludora::widgets {

namespace {

void CloseOpenDialogs() {
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialogs.append(dialog);
    }
    // A dialog destroyed while earlier ones are rejected leaves its QPointer null, so it is
    // skipped.
    for (const QPointer<QDialog>& dialog : dialogs) {
        if (dialog)
            dialog->done(QDialog::Rejected);
    }
}

} // namespace

SignalShutdown::SignalShutdown(QObject* parent) : QObject(parent) {
    connect(&m_signals, &platform::TerminationSignals::TerminationRequested, this, [this] {
        CloseOpenDialogs();
        CloseWindowWhenSafe();
    });
}

void SignalShutdown::CloseOnRequest(QWidget* window) {
    m_window = window;
}

void SignalShutdown::CloseWindowWhenSafe() {
    if (!m_window || !m_inExec)
        return;
    // A level above 1 means a dialog's own loop is still unwinding.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, &SignalShutdown::CloseWindowWhenSafe);
        return;
    }
    m_window->close();
    QCoreApplication::quit();
}

int SignalShutdown::Exec() {
    m_inExec = true;
    const int result = QApplication::exec();
    m_inExec = false;
    return result;
}

} // namespace ludora::widgets
