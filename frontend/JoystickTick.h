#pragma once

#include "platform/DXInput.h"

#include <optional>
#include <vector>

namespace ludora {

// The front end's five joystick columns of CONFIG; nullopt is a NULL column,
// which switches that command off.
struct JoystickColumns {
    std::optional<int> enter;
    std::optional<int> esc;
    std::optional<int> pgUp;
    std::optional<int> pgDn;
    std::optional<int> close;
};

enum class JoystickCloseAction { None, CloseEmulator, CloseFrontEnd };

struct JoystickTickResult {
    std::vector<const char*> keys; // SendKeys texts, in sending order
    JoystickCloseAction close = JoystickCloseAction::None;
};

// One tick of the joystick poller: what the pending input states send and
// whether the close command fires. Directions repeat while held; Enter, Esc
// and close are consumed (removed from pending) so they go out once per
// press; Page Up and Down repeat like the stick. While an emulator runs only
// the close command acts.
JoystickTickResult JoystickTick(platform::TInputStates& pending, const JoystickColumns& columns, bool emulatorRunning);

} // namespace ludora
