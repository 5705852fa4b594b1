#include "Application.h"

#include <QMessageBox>
#include <QPointer>

#include <exception>

namespace ludora::platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException("Unknown error");
    }
    return false;
}

namespace {

void ShowErrorBox(const QString& caption, const QString& message) {
    QString text = message;
    if (!text.endsWith('.'))
        text += '.';
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Start-up errors come while the splash, which stays on top, is still up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Without a window manager nobody gives the focus back once the box is gone.
    const QPointer<QWidget> previous = QApplication::activeWindow();
    box.exec();
    if (previous && previous->isVisible())
        previous->activateWindow();
}

} // namespace

void Application::ShowException(const QString& message) {
    ShowErrorBox(m_title, message);
}

void ShowDefaultError(const QString& message) {
    const auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    ShowErrorBox(app ? app->Title() : QCoreApplication::applicationName(), message);
}

} // namespace ludora::platform
