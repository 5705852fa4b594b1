#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace ludora::platform {

// Items of a 32-bit window property of the given type (atoms, windows,
// cardinals); nothing when it is unset or of another type.
std::optional<std::vector<unsigned long>> ReadListProperty(Display* display, Window window, Atom property, Atom type);

} // namespace ludora::platform
