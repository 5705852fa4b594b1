#pragma once

#include <QPointer>
#include <QWidget>

namespace ludora::widgets {

// Spans a modal window: made before it opens, it remembers the active window;
// destroyed after it closed, it gives that window the keyboard back. Under a
// window manager it asks the manager: Qt asks the way applications ask, which
// a manager may refuse (after the user clicked the blocked window, for one),
// and the keyboard is then left nowhere. Without a manager (a cabinet
// session) nobody hands the X focus on when a window goes, so it is set on
// the window directly.
class KeyboardReturn {
public:
    // For the window that is active now.
    KeyboardReturn();
    // For the given window, whatever Qt takes for active.
    explicit KeyboardReturn(QWidget* window);
    ~KeyboardReturn();
    KeyboardReturn(const KeyboardReturn&) = delete;
    KeyboardReturn& operator=(const KeyboardReturn&) = delete;

private:
    QPointer<QWidget> m_previous;
};

} // namespace ludora::widgets
