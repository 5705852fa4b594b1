/*
 * Reads and changes the mode of one output through XRandR 1.3 or later, loaded at run time. Each
 * public call opens its own display connection and works on the primary output when it is
 * connected, else on the first connected output that is lit, else on the first connected one. The
 * reads go through ReadOutput, which traps X errors and drops any result once an error was
 * reported. Switch picks a mode of the asked visible size, resizes the screen around the CRTC
 * change under a server grab and keeps the DPI. Sizes are compared as seen on screen, with width
 * and height swapped for a quarter turn.
 */
#include "platform/DisplayMode.h"

#include "platform/XErrorTrap.h"
#include "platform/XExtensions.h"
#include "platform/XHandles.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ludora::platform {

namespace {

// Only once OpenRandr() has succeeded, which loaded the library.
const XRandrApi& Rr() {
    return *XRandr();
}

// Deleters so that each XRandR reply is freed by its matching library call on every return path,
// early ones included.
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { Rr().XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { Rr().XRRFreeOutputInfo(o); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* c) const { Rr().XRRFreeCrtcInfo(c); }
};
using ResourcesPtr = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputPtr = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, CrtcFree>;

// Null when the library, the display, the extension or version 1.3 (needed for the
// current-resources and primary-output requests used here) is missing.
DisplayPtr OpenRandr() {
    if (!XRandr())
        return nullptr;
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy)
        return nullptr;
    int eventBase, errorBase, major = 0, minor = 0;
    if (!Rr().XRRQueryExtension(dpy.get(), &eventBase, &errorBase) ||
        !Rr().XRRQueryVersion(dpy.get(), &major, &minor) || major < 1 || (major == 1 && minor < 3))
        return nullptr;
    return dpy;
}

const XRRModeInfo* FindMode(const XRRScreenResources* res, RRMode id) {
    for (int i = 0; i < res->nmode; ++i) {
        if (res->modes[i].id == id)
            return &res->modes[i];
    }
    return nullptr;
}

// Refresh is dot clock over pixels per frame. For example, 148500000 / (2200 * 1125) gives 60.
// Double scan doubles the lines per frame and interlace halves them. Zero totals give 0 instead of
// a division by zero.
int RoundedRefresh(const XRRModeInfo& mode) {
    double vTotal = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        vTotal *= 2;
    if (mode.modeFlags & RR_Interlace)
        vTotal /= 2;
    if (mode.hTotal == 0 || vTotal == 0)
        return 0;
    return static_cast<int>(std::lround(mode.dotClock / (mode.hTotal * vTotal)));
}

bool Rotated(Rotation rotation) {
    return rotation & (RR_Rotate_90 | RR_Rotate_270);
}

// Size as the user sees it, which is what callers ask for.
void VisibleSize(const XRRModeInfo& mode, Rotation rotation, int& width, int& height) {
    width = Rotated(rotation) ? mode.height : mode.width;
    height = Rotated(rotation) ? mode.width : mode.height;
}

struct Target {
    RROutput output = None;
    OutputPtr info;
};

// Both passes check every output. Pass 0 takes only a connected output with a CRTC; pass 1 runs
// only when pass 0 found none and takes any connected one. With nothing connected, output stays
// None and info stays empty.
Target ChooseOutput(Display* dpy, XRRScreenResources* res) {
    Target target;
    const RROutput primary = Rr().XRRGetOutputPrimary(dpy, DefaultRootWindow(dpy));
    if (primary != None) {
        OutputPtr info(Rr().XRRGetOutputInfo(dpy, res, primary));
        if (info && info->connection == RR_Connected) {
            target.output = primary;
            target.info = std::move(info);
            return target;
        }
    }
    // First connected output, preferring one that is lit.
    for (int pass = 0; pass < 2 && target.output == None; ++pass) {
        for (int i = 0; i < res->noutput; ++i) {
            OutputPtr info(Rr().XRRGetOutputInfo(dpy, res, res->outputs[i]));
            if (info && info->connection == RR_Connected && (pass == 1 || info->crtc != None)) {
                target.output = res->outputs[i];
                target.info = std::move(info);
                break;
            }
        }
    }
    return target;
}

// Runs read on the output modes are set on; nothing when the server has no
// such output or reported an error meanwhile.
template <typename Read> std::optional<ScreenMode> ReadOutput(Read read) {
    DisplayPtr dpy = OpenRandr();
    if (!dpy)
        return std::nullopt;
    XErrorTrap trap(dpy.get());
    ResourcesPtr res(Rr().XRRGetScreenResourcesCurrent(dpy.get(), DefaultRootWindow(dpy.get())));
    if (!res)
        return std::nullopt;
    const Target target = ChooseOutput(dpy.get(), res.get());
    if (target.output == None)
        return std::nullopt;
    std::optional<ScreenMode> result = read(dpy.get(), res.get(), target);
    if (trap.Failed())
        return std::nullopt;
    return result;
}

// How the output is turned; upright when it is dark.
Rotation OutputRotation(Display* dpy, XRRScreenResources* res, const Target& target) {
    if (target.info->crtc != None) {
        if (CrtcPtr crtc(Rr().XRRGetCrtcInfo(dpy, res, target.info->crtc)); crtc)
            return crtc->rotation;
    }
    return RR_Rotate_0;
}

} // namespace

// A connected but dark output has no current mode and gives nothing.
std::optional<ScreenMode> DisplayMode::Current() {
    return ReadOutput([](Display* dpy, XRRScreenResources* res, const Target& target) -> std::optional<ScreenMode> {
        if (target.info->crtc == None)
            return std::nullopt;
        CrtcPtr crtc(Rr().XRRGetCrtcInfo(dpy, res, target.info->crtc));
        if (!crtc)
            return std::nullopt;
        const XRRModeInfo* mode = FindMode(res, crtc->mode);
        if (!mode)
            return std::nullopt;
        ScreenMode current;
        VisibleSize(*mode, crtc->rotation, current.width, current.height);
        current.refreshHz = RoundedRefresh(*mode);
        return current;
    });
}

// False on any failure before the change. True without any request when the chosen mode is already
// on the CRTC.
bool DisplayMode::Switch(int width, int height, int refreshHz) {
    DisplayPtr dpy = OpenRandr();
    if (!dpy)
        return false;
    Display* d = dpy.get();
    const Window root = DefaultRootWindow(d);
    XErrorTrap trap(d);
    ResourcesPtr res(Rr().XRRGetScreenResourcesCurrent(d, root));
    if (!res)
        return false;
    Target target = ChooseOutput(d, res.get());
    if (target.output == None)
        return false;

    // An output that is connected but dark gets the first idle CRTC it can use.
    RRCrtc crtcId = target.info->crtc;
    // A CRTC with no outputs is idle.
    if (crtcId == None) {
        for (int i = 0; i < target.info->ncrtc && crtcId == None; ++i) {
            CrtcPtr candidate(Rr().XRRGetCrtcInfo(d, res.get(), target.info->crtcs[i]));
            if (candidate && candidate->noutput == 0)
                crtcId = target.info->crtcs[i];
        }
        if (crtcId == None)
            return false;
    }
    CrtcPtr crtc(Rr().XRRGetCrtcInfo(d, res.get(), crtcId));
    if (!crtc)
        return false;
    // A CRTC without a mode has no meaningful rotation, so a newly lit one is set upright.
    const Rotation rotation = crtc->mode != None ? crtc->rotation : RR_Rotate_0;

    // The first choice is the asked size and refresh, with the current mode winning among equal
    // matches. Next comes the current mode if it has the asked size, then the fastest mode of that
    // size. For example, asking 1920x1080 at 75 Hz with 60 Hz (current) and 144 Hz offered keeps
    // 60 Hz.
    const XRRModeInfo* chosen = nullptr;
    const XRRModeInfo* current = nullptr;
    const XRRModeInfo* fastest = nullptr;
    for (int i = 0; i < target.info->nmode; ++i) {
        const XRRModeInfo* mode = FindMode(res.get(), target.info->modes[i]);
        if (!mode)
            continue;
        int w, h;
        VisibleSize(*mode, rotation, w, h);
        if (w != width || h != height)
            continue;
        const bool isCurrent = mode->id == crtc->mode;
        if (RoundedRefresh(*mode) == refreshHz && (!chosen || isCurrent))
            chosen = mode;
        if (isCurrent)
            current = mode;
        if (!fastest || RoundedRefresh(*mode) > RoundedRefresh(*fastest))
            fastest = mode;
    }
    if (!chosen)
        chosen = current ? current : fastest;
    if (!chosen)
        return false;
    if (chosen->id == crtc->mode)
        return true;

    // The screen must hold every lit CRTC, ours at its new size.
    int screenW = 0, screenH = 0;
    // The screen is sized to hold the bounding box of all lit CRTCs. For example, ours at 0,0
    // going to 1280x1024 and another at 1920,0 sized 1920x1080 give 3840x1080.
    for (int i = 0; i < res->ncrtc; ++i) {
        int right, bottom;
        if (res->crtcs[i] == crtcId) {
            right = crtc->x + width;
            bottom = crtc->y + height;
        } else {
            CrtcPtr other(Rr().XRRGetCrtcInfo(d, res.get(), res->crtcs[i]));
            if (!other || other->mode == None)
                continue;
            right = other->x + static_cast<int>(other->width);
            bottom = other->y + static_cast<int>(other->height);
        }
        screenW = std::max(screenW, right);
        screenH = std::max(screenH, bottom);
    }
    int minW, minH, maxW, maxH;
    // A box beyond the server's maximum fails before anything changes. One below the minimum is
    // raised to it.
    if (!Rr().XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH) || screenW > maxW || screenH > maxH)
        return false;
    screenW = std::max(screenW, minW);
    screenH = std::max(screenH, minH);

    // Keep the physical size per pixel, so the DPI stays what it was.
    const int screen = DefaultScreen(d);
    const int oldW = DisplayWidth(d, screen), oldH = DisplayHeight(d, screen);
    // The millimetres scale with the pixels. For example, 3840 px over 1016 mm shrinking to 1920
    // px gives 508 mm. The result is never below 1.
    const int mmW = std::max(1, DisplayWidthMM(d, screen) * screenW / std::max(1, oldW));
    const int mmH = std::max(1, DisplayHeightMM(d, screen) * screenH / std::max(1, oldH));

    // Growing the screen must come before the larger mode, shrinking after
    // the smaller one; the server refuses a CRTC outside the screen.
    XGrabServer(d);
    // The grown size takes the larger of the old and new values on each axis, so the CRTC fits
    // both before and after its change.
    const bool grow = screenW > oldW || screenH > oldH;
    if (grow)
        Rr().XRRSetScreenSize(d, root, std::max(screenW, oldW), std::max(screenH, oldH), mmW, mmH);
    // Outputs cloned on this CRTC stay on it.
    RROutput output = target.output;
    // A CRTC that was idle gets only the chosen output.
    RROutput* outputs = crtc->noutput > 0 ? crtc->outputs : &output;
    const int outputCount = crtc->noutput > 0 ? crtc->noutput : 1;
    const Status status = Rr().XRRSetCrtcConfig(d, res.get(), crtcId, CurrentTime, crtc->x, crtc->y, chosen->id,
                                                rotation, outputs, outputCount);
    // After success the screen takes its final size, which may be smaller. After a failure
    // following a grow, the old size and millimetres are restored.
    if (status == RRSetConfigSuccess && (screenW != oldW || screenH != oldH))
        Rr().XRRSetScreenSize(d, root, screenW, screenH, mmW, mmH);
    else if (status != RRSetConfigSuccess && grow)
        Rr().XRRSetScreenSize(d, root, oldW, oldH, DisplayWidthMM(d, screen), DisplayHeightMM(d, screen));
    XUngrabServer(d);
    // True only when the CRTC change succeeded and no X error was trapped at any point of the
    // switch.
    return status == RRSetConfigSuccess && !trap.Failed();
}

// Width and height are maximised separately, so the result need not be one mode. For example,
// 1920x1080 and 1600x1200 give 1920x1200. The refresh is left at its default.
std::optional<ScreenMode> DisplayMode::Largest() {
    return ReadOutput([](Display* dpy, XRRScreenResources* res, const Target& target) -> std::optional<ScreenMode> {
        const Rotation rotation = OutputRotation(dpy, res, target);
        ScreenMode largest;
        for (int i = 0; i < target.info->nmode; ++i) {
            if (const XRRModeInfo* mode = FindMode(res, target.info->modes[i])) {
                int w, h;
                VisibleSize(*mode, rotation, w, h);
                largest.width = std::max(largest.width, w);
                largest.height = std::max(largest.height, h);
            }
        }
        if (largest.width == 0)
            return std::nullopt;
        return largest;
    });
}

// An output with no modes gives nothing.
std::optional<ScreenMode> DisplayMode::Preferred() {
    return ReadOutput([](Display* dpy, XRRScreenResources* res, const Target& target) -> std::optional<ScreenMode> {
        if (target.info->nmode == 0)
            return std::nullopt;
        const Rotation rotation = OutputRotation(dpy, res, target);
        // The preferred modes come first in the list; without one, the first
        // mode is the server's own choice.
        const XRRModeInfo* mode = FindMode(res, target.info->modes[0]);
        if (!mode)
            return std::nullopt;
        ScreenMode preferred;
        VisibleSize(*mode, rotation, preferred.width, preferred.height);
        preferred.refreshHz = RoundedRefresh(*mode);
        return preferred;
    });
}

} // namespace ludora::platform
