#pragma once

class QWidget;

namespace ludora::widgets {

// Places a top-level window that is about to be shown so that the window as
// the user sees it, the frame a window manager adds included, sits in the
// middle of the primary screen. Without a manager there is no frame.
void CentreOnScreen(QWidget* window);

} // namespace ludora::widgets
