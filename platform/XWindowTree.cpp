/*
 * Lists child windows with XQueryTree, one level per call. TopLevelAndFramedWindows goes two
 * levels down from the root, so windows nested deeper than a frame's direct children are left out.
 */
#include "platform/XWindowTree.h"

#include "platform/XHandles.h"

namespace ludora::platform {

std::vector<Window> ChildWindows(Display* display, Window window) {
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        windows.assign(children, children + count);
    // children is freed with XFree once it has been copied; a failed query leaves it null, with
    // nothing to free.
    XPtr<Window> owner(children);
    return windows;
}

std::vector<Window> TopLevelAndFramedWindows(Display* display) {
    std::vector<Window> windows;
    for (Window top : ChildWindows(display, DefaultRootWindow(display))) {
        windows.push_back(top);
        for (Window inner : ChildWindows(display, top))
            windows.push_back(inner);
    }
    return windows;
}

} // namespace ludora::platform
