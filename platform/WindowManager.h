#pragma once

#include "ProcessWindows.h"

namespace ludora::platform {

// The desktop's window manager, as far as a client can see it and ask it
// things through EWMH. Each call opens its own short X connection.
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
};

} // namespace ludora::platform
