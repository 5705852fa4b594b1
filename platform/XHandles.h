#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace ludora::platform {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

// A display connection of our own, closed with its owner.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
// Memory that Xlib handed out, freed with XFree.
template <typename T> using XPtr = std::unique_ptr<T, XFreer>;

} // namespace ludora::platform
