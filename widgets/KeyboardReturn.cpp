#include "widgets/KeyboardReturn.h"

#include "widgets/KeyboardOnShow.h"

#include <QApplication>
#include <QTimer>

namespace ludora::widgets {

KeyboardReturn::KeyboardReturn() : m_previous(QApplication::activeWindow()) {}

KeyboardReturn::KeyboardReturn(QWidget* window) : m_previous(window ? window->window() : nullptr) {}

KeyboardReturn::~KeyboardReturn() {
    if (!m_previous)
        return;
    // From the event loop, once Qt has sent the modal window's unmapping:
    // asked earlier, the manager would hand the keyboard to it again.
    QTimer::singleShot(0, m_previous.data(), [window = m_previous] {
        if (!window || !window->isVisible())
            return;
        // Another modal window above it keeps the keyboard.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window)
            return;
        TakeKeyboard(window);
    });
}

} // namespace ludora::widgets
