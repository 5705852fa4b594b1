#pragma once

#include <QApplication>

namespace ludora::widgets {

// The application object of both programs. An exception that leaves an
// event handler is shown (its message and a full stop, the application's
// title as caption, an error icon) and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The title shown as the caption of error boxes ("Ludora").
    void SetTitle(const QString& title) { m_title = title; }
    QString Title() const { return m_title; }

    void ShowException(const QString& message);

private:
    QString m_title;
};

// Shows an error the way the default handler does, for errors caught
// outside event dispatch (start-up and shutdown).
void ShowDefaultError(const QString& message);

} // namespace ludora::widgets
