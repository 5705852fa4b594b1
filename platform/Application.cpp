#include "Application.h"

#include <QMessageBox>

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

void Application::ShowException(const QString& message) {
    QString text = message;
    if (!text.endsWith('.'))
        text += '.';
    QMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok);
    // Start-up errors come while the splash, which stays on top, is still up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void ShowDefaultError(const QString& message) {
    if (auto* app = qobject_cast<Application*>(QCoreApplication::instance())) {
        app->ShowException(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace ludora::platform
