#pragma once

#include "platform/ProcessWindows.h"

namespace ludora::platform {

// The X keyboard focus, with or without a window manager. Without one nobody
// hands the keyboard on: a new window does not get it unless its program
// takes it, and when the focused window goes the focus falls to no window.
class KeyboardFocus {
public:
    // Raises window and gives it the keyboard. Under a window manager the
    // manager is asked, as a pager would (it may refuse an application);
    // without one the focus is set directly, once the window is viewable.
    // False when nothing could be asked or set.
    static bool Give(WindowId window);
    // The window that has the keyboard; 0 when none (or the root) has it.
    static WindowId Current();
};

} // namespace ludora::platform
