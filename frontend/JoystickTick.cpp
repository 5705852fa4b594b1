#include "frontend/JoystickTick.h"

namespace ludora {

JoystickTickResult JoystickTick(platform::TInputStates& pending, const JoystickColumns& columns, bool emulatorRunning) {
    JoystickTickResult result;

    // Directions repeat at every tick while held, so they are never consumed.
    static constexpr struct {
        int code;
        const char* keys;
    } Directions[] = {
        {platform::isLeft, "{left}"},
        {platform::isRight, "{right}"},
        {platform::isUp, "{up}"},
        {platform::isDown, "{down}"},
    };
    for (const auto& direction : Directions) {
        if (pending.Contains(direction.code) && !emulatorRunning)
            result.keys.push_back(direction.keys);
    }

    // Enter and Esc go out once per press; Page Up and Down repeat like the stick.
    const struct {
        const std::optional<int>& code;
        const char* keys;
        bool consume;
    } Buttons[] = {
        {columns.enter, "{enter}", true},
        {columns.esc, "{esc}", true},
        {columns.pgUp, "{pgup}", false},
        {columns.pgDn, "{pgdn}", false},
    };
    for (const auto& button : Buttons) {
        if (button.code && pending.Contains(*button.code) && !emulatorRunning) {
            result.keys.push_back(button.keys);
            if (button.consume)
                pending.Remove(*button.code);
        }
    }

    if (columns.close && pending.Contains(*columns.close)) {
        result.close = emulatorRunning ? JoystickCloseAction::CloseEmulator : JoystickCloseAction::CloseFrontEnd;
        pending.Remove(*columns.close);
    }
    return result;
}

void CloseButtonQuiet::Filter(platform::TInputStates& pending, const platform::TInputStates& held,
                              std::optional<int> close, bool emulatorRunning, qint64 nowMs) {
    if (!m_active || !close)
        return;
    if (held.Contains(*close) || pending.Contains(*close))
        m_lastHeldMs = nowMs;
    else if (nowMs - m_lastHeldMs >= QuietMs) {
        m_active = false;
        return;
    }
    if (!emulatorRunning)
        pending.Remove(*close);
}

} // namespace ludora
