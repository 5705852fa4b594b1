/*
 * Sets up the application object and turns errors into message boxes. notify catches any exception
 * thrown while an event is dispatched and passes its message to ShowErrorBox. ShowErrorBox adds a
 * full stop, then either prints the text to stderr once termination was requested or shows a modal
 * critical box. ShowDefaultError reaches the same box from outside dispatch.
 */
#include "widgets/Application.h"

#include "platform/TerminationSignals.h"
#include "widgets/CachedGrooveStyle.h"
#include "widgets/KeyboardOnShow.h"
#include "widgets/KeyboardReturn.h"

#include <QMessageBox>

#include <cstdio>

#include <exception>

namespace ludora::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Wraps the style in use at construction, passed by the name style() reports for it.
    setStyle(new CachedGrooveStyle(style()->name()));
    KeyboardOnShow::Install();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException("Unknown error");
    }
    // Reached only after a catch, so the event counts as not handled.
    return false;
}

namespace {

void ShowErrorBox(const QString& caption, const QString& message) {
    QString text = message;
    if (!text.endsWith('.'))
        text += '.';
    // Once the program is asked to end, nobody is left to press OK.
    if (platform::TerminationSignals::Requested()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Start-up errors come while the splash, which stays on top, is still up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const KeyboardReturn keyboard;
    box.exec();
}

} // namespace

void Application::ShowException(const QString& message) {
    ShowErrorBox(m_title, message);
}

void ShowDefaultError(const QString& message) {
    const auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    ShowErrorBox(app ? app->Title() : QCoreApplication::applicationName(), message);
}

} // namespace ludora::widgets
