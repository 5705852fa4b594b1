#pragma once

#include "platform/DXInput.h"
#include "platform/SendKeys.h"
#include "shared/ConfigStore.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace ludora {

enum class JoystickCloseAction { None, CloseEmulator, CloseFrontEnd };

struct JoystickTickResult {
    std::vector<platform::Key> keys; // in sending order
    JoystickCloseAction close = JoystickCloseAction::None;
};

// One tick of the joystick poller: what the pending input states send and
// whether the close command fires. Directions repeat while held; Enter, Esc
// and close are consumed (removed from pending) so they go out once per
// press; Page Up and Down repeat like the stick. While an emulator runs only
// the close command acts. The codes are the settings' five joystick columns;
// a NULL column switches its command off.
JoystickTickResult JoystickTick(platform::TInputStates& pending, const Settings& settings, bool emulatorRunning);

// After the close button has closed an emulator it does not close the front
// end until it has been let go and QuietMs have passed without it: a button
// that bounces, or a press doubled by an impatient player, must not end the
// front end too (and with it, maybe, the machine). Closing an emulator is
// never held back.
class CloseButtonQuiet {
public:
    static constexpr qint64 QuietMs = 1000;

    // The close button has just closed an emulator.
    void Start(qint64 nowMs) {
        m_active = true;
        m_lastHeldMs = nowMs;
    }
    // Before each tick: consumes the close code while the quiet time lasts
    // and no emulator runs; held, the button makes it last.
    void Filter(platform::TInputStates& pending, const platform::TInputStates& held, std::optional<int> close,
                bool emulatorRunning, qint64 nowMs);
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    qint64 m_lastHeldMs = 0;
};

} // namespace ludora
