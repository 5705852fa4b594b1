#include "widgets/KeyboardOnShow.h"

#include "platform/KeyboardFocus.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace ludora::widgets {

namespace {

// Only windows a user works in: not the splash, a menu or a tooltip.
bool TakesKeyboard(const QWidget* widget) {
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !widget->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

QWidget* WidgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// Whether the keyboard is nowhere (the root) or with a window of ours:
// only then is it ours to move.
bool KeyboardIsOursToMove() {
    const platform::WindowId focus = platform::KeyboardFocus::Current();
    if (focus == 0)
        return true;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [focus](const QWindow* w) { return w->handle() && w->winId() == focus; });
}

// The window of ours that should have the keyboard: an open modal window,
// else the one a dialog belonged to, else any shown main window.
QWidget* FrontWindow(QWidget* gone) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (gone && gone->parentWidget() && gone->parentWidget()->window()->isVisible())
        return gone->parentWidget()->window();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != gone && widget->isVisible() && TakesKeyboard(widget))
            return widget;
    }
    return nullptr;
}

} // namespace

KeyboardOnShow::KeyboardOnShow(QObject* parent) : QObject(parent) {}

void KeyboardOnShow::Install() {
    static QPointer<KeyboardOnShow> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new KeyboardOnShow(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool KeyboardOnShow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // The show comes before the map; the keyboard can be given only once
        // the window is viewable, which its first exposure tells.
        if (auto* widget = qobject_cast<QWidget*>(watched); TakesKeyboard(widget) && widget->windowHandle())
            m_waiting.emplace_back(widget->windowHandle());
        break;
    case QEvent::Expose: {
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !window->isExposed())
            break;
        const auto it = std::find(m_waiting.begin(), m_waiting.end(), window);
        if (it == m_waiting.end())
            break;
        m_waiting.erase(it);
        QWidget* widget = WidgetOf(window);
        const QWidget* modal = QApplication::activeModalWidget();
        // A window that a modal one blocks leaves the keyboard with that one.
        if (!widget || (modal && modal != widget) || QGuiApplication::focusWindow() == window)
            break;
        if (KeyboardIsOursToMove())
            TakeKeyboard(widget);
        break;
    }
    case QEvent::Hide: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!TakesKeyboard(widget) || event->spontaneous())
            break;
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), widget->windowHandle()), m_waiting.end());
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), nullptr), m_waiting.end());
        // From the event loop, once the server has unmapped it and the focus
        // has fallen (or a manager has handed it on).
        QPointer<QWidget> gone(widget);
        QPointer<QWidget> owner(widget->parentWidget() ? widget->parentWidget()->window() : nullptr);
        QTimer::singleShot(0, this, [gone, owner] {
            if (gone && gone->isVisible())
                return;
            QWidget* front = FrontWindow(gone ? gone.data() : nullptr);
            if (!front && owner && owner->isVisible())
                front = owner;
            if (front && QGuiApplication::focusWindow() != front->windowHandle() && KeyboardIsOursToMove())
                TakeKeyboard(front);
        });
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TakeKeyboard(QWidget* window) {
    if (!window)
        return false;
    QWidget* top = window->window();
    if (platform::KeyboardFocus::Give(top->winId()))
        return true;
    top->activateWindow();
    return false;
}

} // namespace ludora::widgets
