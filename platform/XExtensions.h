#pragma once

// After any Qt header: Xlib's macros (Status, Bool) break Qt's.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace ludora::platform {

// The client libraries of the X extensions this layer uses, loaded at their
// first use instead of at program start: the splash needs none of them, and
// each library in the program's list lengthens every symbol look-up the
// loader makes before main(). Only the headers' declarations are used; the
// programs do not link them. Each accessor loads its library once and keeps
// it for the whole run; null when the library or one of its functions is
// missing, which reads as a server without that extension.

#define LUDORA_XRANDR_FUNCTIONS(X)                                                                                     \
    X(XRRFreeCrtcInfo)                                                                                                 \
    X(XRRFreeOutputInfo)                                                                                               \
    X(XRRFreeScreenResources)                                                                                          \
    X(XRRGetCrtcInfo)                                                                                                  \
    X(XRRGetOutputInfo)                                                                                                \
    X(XRRGetOutputPrimary)                                                                                             \
    X(XRRGetScreenResourcesCurrent)                                                                                    \
    X(XRRGetScreenSizeRange)                                                                                           \
    X(XRRQueryExtension)                                                                                               \
    X(XRRQueryVersion)                                                                                                 \
    X(XRRSetCrtcConfig)                                                                                                \
    X(XRRSetScreenSize)

#define LUDORA_XTEST_FUNCTIONS(X)                                                                                      \
    X(XTestFakeKeyEvent)                                                                                               \
    X(XTestQueryExtension)

#define LUDORA_XRES_FUNCTIONS(X)                                                                                       \
    X(XResClientIdsDestroy)                                                                                            \
    X(XResGetClientPid)                                                                                                \
    X(XResQueryClientIds)                                                                                              \
    X(XResQueryExtension)

#define LUDORA_X_POINTER(name) decltype(&::name) name = nullptr;
struct XRandrApi {
    LUDORA_XRANDR_FUNCTIONS(LUDORA_X_POINTER)
};
struct XTestApi {
    LUDORA_XTEST_FUNCTIONS(LUDORA_X_POINTER)
};
struct XResApi {
    LUDORA_XRES_FUNCTIONS(LUDORA_X_POINTER)
};
#undef LUDORA_X_POINTER

// Display modes (libXrandr).
const XRandrApi* XRandr();
// Keystrokes as if typed (libXtst).
const XTestApi* XTest();
// Which process owns a window (libXRes).
const XResApi* XRes();

} // namespace ludora::platform
