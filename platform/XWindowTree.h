#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace ludora::platform {

// Children of window, bottom to top; none when it is gone.
std::vector<Window> ChildWindows(Display* display, Window window);

// The root's children, each followed by its own children: top-level windows
// and the clients a window manager put inside its frames.
std::vector<Window> TopLevelAndFramedWindows(Display* display);

} // namespace ludora::platform
