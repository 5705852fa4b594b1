/*
 * Reads a whole 32-bit list property in one XGetWindowProperty call and copies its items into a
 * vector, while an XPtr frees the buffer Xlib returned.
 */
#include "platform/XProperties.h"

#include "platform/XHandles.h"

#include <memory>

namespace ludora::platform {

std::optional<std::vector<unsigned long>> ReadListProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1 << 20 items from offset 0 and does not delete the property.
    const int status = XGetWindowProperty(display, window, property, 0, 1L << 20, False, type, &actualType,
                                          &actualFormat, &count, &after, &data);
    // Taking ownership before the checks means the early return frees data as well.
    const XPtr<unsigned char> owner(data);
    if (status != Success || actualType != type || actualFormat != 32 || !data)
        return std::nullopt;
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return std::vector<unsigned long>(items, items + count);
}

} // namespace ludora::platform
