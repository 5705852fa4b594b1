#pragma once

#include "platform/DXInput.h"

#include <optional>

namespace ludora::config {

// One tick of the joystick capture: the lowest button code pending, taken
// out of pending so a held button is written once; nullopt when no button
// is pending. Directions are never captured and stay as they are.
std::optional<int> CaptureTick(platform::TInputStates& pending);

} // namespace ludora::config
