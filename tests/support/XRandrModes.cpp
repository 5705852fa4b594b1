/*
 * Adds a mode to an X output through XRandR. The target is the primary output, or else the first
 * connected one. A mode already named after the size and rate is reused; otherwise one is built
 * with fixed blanking and a dot clock giving the asked rate. X errors raised while creating and
 * adding it are caught by a temporary handler and turn the result into false.
 */
#include "tests/support/XRandrModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <memory>
#include <string>

namespace ludora::test {

namespace {

// Written by RecordError and reset by AddOutputMode before each attempt.
bool s_failed = false;

// Replaces Xlib's default handler, which would end the process on the error.
int RecordError(Display*, XErrorEvent*) {
    s_failed = true;
    return 0;
}

RROutput TargetOutput(Display* d, XRRScreenResources* res) {
    // None when no output is marked primary.
    RROutput primary = XRRGetOutputPrimary(d, DefaultRootWindow(d));
    if (primary != None)
        return primary;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(d, res, res->outputs[i]);
        const bool connected = info && info->connection == RR_Connected;
        if (info)
            XRRFreeOutputInfo(info);
        if (connected)
            return res->outputs[i];
    }
    return None;
}

} // namespace

bool AddOutputMode(int width, int height, int refreshHz) {
    // The deleter closes the display on every return path.
    std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    if (!dpy)
        return false;
    Display* d = dpy.get();
    std::unique_ptr<XRRScreenResources, void (*)(XRRScreenResources*)> res(
        XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d)), XRRFreeScreenResources);
    if (!res)
        return false;
    const RROutput output = TargetOutput(d, res.get());
    if (output == None)
        return false;

    // For example, 800, 600 and 60 give the name 800x600_60.
    std::string name = std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(refreshHz);
    RRMode id = None;
    for (int i = 0; i < res->nmode; ++i) {
        if (res->modes[i].name && name == res->modes[i].name)
            id = res->modes[i].id;
    }

    s_failed = false;
    XErrorHandler previous = XSetErrorHandler(RecordError);
    if (id == None) {
        XRRModeInfo mode;
        std::memset(&mode, 0, sizeof mode);
        mode.width = width;
        mode.height = height;
        // Worked example for 800x600 at 60 Hz: hTotal is 960 and vTotal is 630, so dotClock is 960
        // × 630 × 60 = 36,288,000 and the refresh is exactly 60 Hz.
        mode.hSyncStart = width + 16;
        mode.hSyncEnd = width + 96;
        mode.hTotal = width + 160;
        mode.vSyncStart = height + 3;
        mode.vSyncEnd = height + 6;
        mode.vTotal = height + 30;
        mode.dotClock = static_cast<unsigned long>(mode.hTotal) * mode.vTotal * refreshHz;
        // name outlives the XRRCreateMode call, which is all the pointer has to last.
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned int>(name.size());
        id = XRRCreateMode(d, DefaultRootWindow(d), &mode);
    }
    XRRAddOutputMode(d, output, id);
    // Forces the server to process the requests, so any errors reach RecordError before the
    // previous handler is restored.
    XSync(d, False);
    XSetErrorHandler(previous);
    return !s_failed;
}

} // namespace ludora::test
