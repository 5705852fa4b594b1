#include "widgets/WindowPlacement.h"

#include "platform/WindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ludora::widgets {

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    platform::FrameExtents frame;
    // Only a manager adds a frame; without one the window stays uncreated here.
    if (platform::WindowManager::Running())
        frame = platform::WindowManager::RequestFrameExtents(window->winId()).value_or(platform::FrameExtents{});
    const QRect area = screen->geometry();
    const int outerWidth = window->width() + frame.left + frame.right;
    const int outerHeight = window->height() + frame.top + frame.bottom;
    // Once the window exists, Qt places its client area and the manager
    // builds the frame around it.
    window->move(area.x() + (area.width() - outerWidth) / 2 + frame.left,
                 area.y() + (area.height() - outerHeight) / 2 + frame.top);
}

} // namespace ludora::widgets
