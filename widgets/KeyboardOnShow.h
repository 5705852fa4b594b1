#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <vector>

class QWidget;

namespace ludora::widgets {

// Gives our windows the keyboard the way a window manager would, because a
// cabinet runs without one: nobody hands a new window the X focus, and when
// the window that had it goes, the focus falls to the root. Keys then still
// reach a full-screen window under the pointer, but Qt never sees it active,
// so moving the focus inside it sends no focus events and a dialog's keys go
// nowhere. Each window of ours takes the keyboard once it is first exposed
// after a show, and when one of ours goes, the one left in front takes it
// back; never from another program's window (an emulator, a desktop).
class KeyboardOnShow : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application from now on; once per process.
    static void Install();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardOnShow(QObject* parent);
    std::vector<QPointer<QWindow>> m_waiting;
};

// Raises window and gives it the keyboard, through the manager where one
// runs; false when that could not be asked.
bool TakeKeyboard(QWidget* window);

} // namespace ludora::widgets
