#include "platform/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ludora::platform {

bool DisplayReachable(const char* program) {
    // Another platform plugin chosen on purpose (tests, screenshots) needs no X.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return true;
    }
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open the X display \"%s\"\n", program, name ? name : "");
    return false;
}

} // namespace ludora::platform
