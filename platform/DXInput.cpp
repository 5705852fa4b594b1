#include "DXInput.h"

#include <QApplication>

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace ludora::platform {

namespace {

// Devices beyond this index are not asked, as with the multimedia API.
constexpr int MaxDeviceIndex = 256;
constexpr int MaxButtons = 32;
// SDL reads axes as -32768..32767; half the span around the middle.
constexpr double HalfSpan = 32767.5;

// The position's value after the dead zone, scaled to +/- range. Anything
// beyond the dead zone keeps its direction, however small the range makes it.
int AxisValue(int position, int deadZonePercent, int range) {
    const double deadZone = HalfSpan * deadZonePercent / 100.0;
    if (std::abs(position) <= deadZone || range <= 0)
        return 0;
    const int magnitude = std::clamp(static_cast<int>(std::lround(std::abs(position) * range / HalfSpan)), 1, range);
    return position < 0 ? -magnitude : magnitude;
}

} // namespace

struct TDXInput::Device {
    bool sdlStarted = false;
    SDL_Joystick* joystick = nullptr;
    int axes = 0;
    int buttons = 0;

    ~Device() {
        if (joystick)
            SDL_JoystickClose(joystick);
        if (sdlStarted)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
};

TDXInput::TDXInput() = default;
TDXInput::~TDXInput() = default;

void TDXInput::Load() {
    if (m_loaded)
        return;
    m_loaded = true;
    m_device = std::make_unique<Device>();
    if (Joystick.Enabled && Joystick.ID >= 0) {
        // SIGTERM and SIGINT belong to the program, never to SDL's quit event.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
            m_device->sdlStarted = true;
            // Nobody drains SDL's queue; Poll() reads the state directly.
            SDL_JoystickEventState(SDL_IGNORE);
            const int count = std::min(SDL_NumJoysticks(), MaxDeviceIndex);
            int answered = 0;
            for (int index = 0; index < count; ++index) {
                SDL_Joystick* candidate = SDL_JoystickOpen(index);
                if (!candidate)
                    continue;
                if (answered++ == Joystick.ID) {
                    m_device->joystick = candidate;
                    m_device->axes = std::max(SDL_JoystickNumAxes(candidate), 0);
                    m_device->buttons = std::clamp(SDL_JoystickNumButtons(candidate), 0, MaxButtons);
                    break;
                }
                SDL_JoystickClose(candidate);
            }
        }
    }
    Poll();
}

bool TDXInput::Attached() const {
    return m_device && m_device->joystick && SDL_JoystickGetAttached(m_device->joystick);
}

bool TDXInput::OwnerActive() const {
    if (m_owner)
        return m_owner->isActiveWindow();
    return QApplication::activeWindow() != nullptr;
}

TInputStates TDXInput::ReadStates() const {
    TInputStates states;
    if (!m_device || !m_device->joystick)
        return states;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(m_device->joystick))
        return states;
    if (ActiveOnly && !OwnerActive())
        return states;
    SDL_Joystick* joystick = m_device->joystick;
    const int x =
        m_device->axes > 0 ? AxisValue(SDL_JoystickGetAxis(joystick, 0), Joystick.DeadZoneX, Joystick.RangeX) : 0;
    const int y =
        m_device->axes > 1 ? AxisValue(SDL_JoystickGetAxis(joystick, 1), Joystick.DeadZoneY, Joystick.RangeY) : 0;
    if (x < 0)
        states.Insert(isLeft);
    if (x > 0)
        states.Insert(isRight);
    if (y < 0)
        states.Insert(isUp);
    if (y > 0)
        states.Insert(isDown);
    for (int button = 0; button < m_device->buttons; ++button) {
        if (SDL_JoystickGetButton(joystick, button))
            states.Insert(isButton1 + button);
    }
    return states;
}

void TDXInput::Poll() {
    const TInputStates reported = ReadStates();
    const std::uint64_t now = reported.Bits();
    const std::uint64_t pressed = now & ~m_lastReported.Bits();
    // Released codes leave; consumed ones stay out until pressed anew.
    m_pending = TInputStates::FromBits((m_pending.Bits() & now) | pressed);
    m_lastReported = reported;
}

} // namespace ludora::platform
