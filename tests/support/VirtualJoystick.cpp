/*
 * Wraps one SDL virtual joystick behind a hidden State. The constructor starts SDL's joystick
 * subsystem, then attaches and opens the device, remembering its instance id and its axis and
 * button counts. The setters write to the device only while it is open. Detach unplugs it, and the
 * destructor also stops the subsystem if this object started it.
 */
#include "tests/support/VirtualJoystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace ludora::test {

// sdlStarted is set only after a successful init, so the destructor quits the subsystem only when
// this object's init succeeded.
struct VirtualJoystick::State {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
    bool sdlStarted = false;
    int axes = 0;
    int buttons = 0;
};

VirtualJoystick::VirtualJoystick(int axes, int buttons, int hats) : m_state(std::make_unique<State>()) {
    // Keeps SDL from installing its own SIGINT and SIGTERM handlers in the test process. The
    // override priority beats any environment setting.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "SDL joystick init failed: %s\n", SDL_GetError());
        return;
    }
    m_state->sdlStarted = true;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
    // On failure joystick stays null, so Valid is false and every setter does nothing. The
    // subsystem is still stopped in the destructor.
    if (index < 0) {
        std::fprintf(stderr, "virtual joystick not attached: %s\n", SDL_GetError());
        return;
    }
    m_state->joystick = SDL_JoystickOpen(index);
    // The device index is only good for now; the instance id identifies the device later in
    // Detach.
    m_state->instance = SDL_JoystickGetDeviceInstanceID(index);
    // The counts are stored only on success, so Centre does nothing when attaching failed.
    m_state->axes = axes;
    m_state->buttons = buttons;
}

VirtualJoystick::~VirtualJoystick() {
    Detach();
    if (m_state->sdlStarted)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool VirtualJoystick::Valid() const {
    return m_state->joystick != nullptr;
}

void VirtualJoystick::SetAxis(int axis, int position) {
    if (m_state->joystick)
        SDL_JoystickSetVirtualAxis(m_state->joystick, axis, static_cast<Sint16>(std::clamp(position, -32768, 32767)));
}

void VirtualJoystick::SetAxisPercent(int axis, int percent) {
    // For example, 100 gives 32767, -100 gives -32767 and 50 gives 16383, with integer division
    // truncating. Values beyond ±100 are clamped by SetAxis.
    SetAxis(axis, percent * 32767 / 100);
}

void VirtualJoystick::SetButton(int button, bool down) {
    // Buttons are counted from 1 here and from 0 by SDL, so button 1 is SDL's button 0.
    if (m_state->joystick)
        SDL_JoystickSetVirtualButton(m_state->joystick, button - 1, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualJoystick::SetHat(int hat, int sdlHatValue) {
    if (m_state->joystick)
        SDL_JoystickSetVirtualHat(m_state->joystick, hat, static_cast<Uint8>(sdlHatValue));
}

// Hats are left where they are.
void VirtualJoystick::Centre() {
    for (int axis = 0; axis < m_state->axes; ++axis)
        SetAxis(axis, 0);
    for (int button = 1; button <= m_state->buttons; ++button)
        SetButton(button, false);
}

void VirtualJoystick::Detach() {
    if (m_state->joystick) {
        SDL_JoystickClose(m_state->joystick);
        m_state->joystick = nullptr;
    }
    // A negative instance means the device was never attached or was already detached, so a second
    // call stops here.
    if (m_state->instance < 0)
        return;
    // Device indexes shift as devices come and go; the instance id does not.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == m_state->instance) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
    m_state->instance = -1;
}

} // namespace ludora::test
