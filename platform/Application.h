#pragma once

#include <QApplication>

namespace ludora::platform {

// The application object of both programs. An exception that leaves an
// event handler is shown (its message and a full stop, the application's
// title as caption, an error icon) and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    static void ShowException(const QString& message);
};

} // namespace ludora::platform
