/*
 * Walks the codes from isButton1 up to InputStateCount and takes the first pending one, so the
 * lowest code wins each tick.
 */
#include "configmanager/CaptureTick.h"

namespace ludora::config {

std::optional<int> CaptureTick(platform::TInputStates& pending) {
    for (int code = platform::isButton1; code < platform::InputStateCount; ++code) {
        if (pending.Contains(code)) {
            pending.Remove(code);
            return code;
        }
    }
    return std::nullopt;
}

} // namespace ludora::config
