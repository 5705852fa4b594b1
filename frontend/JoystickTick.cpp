/*
 * Turns one poll's pending joystick codes into keys to send and a close action. It also holds back
 * the close code for a quiet time after an emulator was closed. Filter runs before JoystickTick
 * each tick, so a close code it removes never reaches JoystickTick. JoystickTick removes what it
 * consumes, so a press is not sent again at the next tick.
 */
#include "frontend/JoystickTick.h"

namespace ludora {

JoystickTickResult JoystickTick(platform::TInputStates& pending, const Settings& settings, bool emulatorRunning) {
    JoystickTickResult result;

    // Directions repeat at every tick while held, so they are never consumed.
    static constexpr struct {
        int code;
        platform::Key key;
    } Directions[] = {
        {platform::isLeft, platform::Key::Left},
        {platform::isRight, platform::Key::Right},
        {platform::isUp, platform::Key::Up},
        {platform::isDown, platform::Key::Down},
    };
    for (const auto& direction : Directions) {
        // Held directions are sent in the order left, right, up, down, and none at all while an
        // emulator runs.
        if (pending.Contains(direction.code) && !emulatorRunning)
            result.keys.push_back(direction.key);
    }

    // Enter and Esc go out once per press; Page Up and Down repeat like the stick.
    const struct {
        // This is a reference into settings, so unlike Directions the table cannot be constexpr
        // and is built on each call.
        const std::optional<int>& code;
        platform::Key key;
        bool consume;
    } Buttons[] = {
        {settings.joyEnter, platform::Key::Enter, true},
        {settings.joyEsc, platform::Key::Esc, true},
        {settings.joyPgUp, platform::Key::PgUp, false},
        {settings.joyPgDn, platform::Key::PgDn, false},
    };
    for (const auto& button : Buttons) {
        // A NULL column is skipped. While an emulator runs nothing is sent and nothing is removed,
        // so Enter and Esc stay pending.
        if (button.code && pending.Contains(*button.code) && !emulatorRunning) {
            result.keys.push_back(button.key);
            if (button.consume)
                pending.Remove(*button.code);
        }
    }

    // This is checked even while an emulator runs, since it is then the one command that acts. It
    // is consumed either way.
    if (settings.joyClose && pending.Contains(*settings.joyClose)) {
        result.close = emulatorRunning ? JoystickCloseAction::CloseEmulator : JoystickCloseAction::CloseFrontEnd;
        pending.Remove(*settings.joyClose);
    }
    return result;
}

void CloseButtonQuiet::Filter(platform::TInputStates& pending, const platform::TInputStates& held,
                              std::optional<int> close, bool emulatorRunning, qint64 nowMs) {
    // There is nothing to filter before Start, or when the close column is NULL.
    if (!m_active || !close)
        return;
    // Held or pressed, the button pushes the end back. For example, let go at 5000 ms, a tick at
    // 6000 ms without it ends the quiet time.
    if (held.Contains(*close) || pending.Contains(*close))
        m_lastHeldMs = nowMs;
    else if (nowMs - m_lastHeldMs >= QuietMs) {
        m_active = false;
        return;
    }
    // While an emulator runs, the code is left for JoystickTick to close that emulator, and the
    // quiet time goes on.
    if (!emulatorRunning)
        pending.Remove(*close);
}

} // namespace ludora
