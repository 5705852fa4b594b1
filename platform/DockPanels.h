#pragma once

namespace ludora::platform {

// The desktop's panels: top-level windows of type _NET_WM_WINDOW_TYPE_DOCK,
// also when a window manager has put them inside a frame. Each call opens
// its own short X connection.
class DockPanels {
public:
    // Unmaps every mapped panel and marks it as ours to show again. Returns
    // how many were hidden; 0 when there are none or no X server.
    static int HideAll();
    // Maps every unmapped panel that HideAll hid, also one hidden by an
    // earlier run that never got to show it. Panels their owner unmapped
    // stay as they are. Returns how many were shown.
    static int ShowAll();
};

} // namespace ludora::platform
