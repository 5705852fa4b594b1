#pragma once

#include "platform/ProcessWindows.h"

#include <optional>

namespace ludora::platform {

// Widths of the frame a window manager puts around a window, in pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The desktop's window manager, as far as a client can see it and ask it
// things through EWMH, over the layer's shared connection (XConnection);
// RequestFrameExtents opens its own, to wait for the answer's event.
class WindowManager {
public:
    // Whether an EWMH manager runs: the root names a check window that names
    // itself back (a crashed manager leaves a stale root property behind).
    static bool Running();
    // Asks the manager to raise window and give it the keyboard, the way a
    // pager or task list asks. Managers grant that even where they would
    // refuse an application (focus-stealing prevention). False without a
    // manager; whether it was granted shows only later.
    static bool Activate(WindowId window);
    // The frame the manager puts around window, asked for before the window
    // is mapped (_NET_REQUEST_FRAME_EXTENTS), so it can be placed with its
    // frame in mind. nullopt without a manager that answers within timeoutMs.
    static std::optional<FrameExtents> RequestFrameExtents(WindowId window, int timeoutMs = 500);
};

} // namespace ludora::platform
