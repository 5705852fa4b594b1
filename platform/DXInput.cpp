#include "platform/DXInput.h"

#include "platform/DynamicLibrary.h"
#include "platform/SdlJoystickApi.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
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

// SDL and the sound, video and system libraries it pulls in are loaded at the
// first Load(), not at program start: the splash needs none of them. The
// program does not link SDL.
struct SdlApi {
#define LUDORA_SDL_POINTER(name) sdl::name SDL_##name = nullptr;
    LUDORA_SDL_FUNCTIONS(LUDORA_SDL_POINTER)
#undef LUDORA_SDL_POINTER
};

// Loaded once and kept for the whole run (SDL is never unloaded under its
// own subsystems); null when the library or one of its functions is missing,
// which reads as no joystick at all.
const SdlApi* Sdl() {
    static const SdlApi* const api = []() -> const SdlApi* {
        // Never destroyed, so SDL stays loaded through exit as well: unloaded,
        // it would leave the state it keeps for the whole run (its hints)
        // unreachable, a leak at every exit.
        static DynamicLibrary& library = *new DynamicLibrary;
        const QList<QByteArray> names = {
#define LUDORA_SDL_NAME(name) "SDL_" #name,
            LUDORA_SDL_FUNCTIONS(LUDORA_SDL_NAME)
#undef LUDORA_SDL_NAME
        };
        if (!library.Open({"libSDL2-2.0.so.0"}, names))
            return nullptr;
        static SdlApi loaded;
#define LUDORA_SDL_RESOLVE(name) loaded.SDL_##name = reinterpret_cast<sdl::name>(library.Symbol("SDL_" #name));
        LUDORA_SDL_FUNCTIONS(LUDORA_SDL_RESOLVE)
#undef LUDORA_SDL_RESOLVE
        return &loaded;
    }();
    return api;
}

// Counts the drains that found news of devices added or removed. SDL has one
// queue per process and every component here drains it, so each compares the
// count with the one it saw last instead of hoping to get the news itself.
unsigned DeviceChanges = 0;

constexpr std::chrono::milliseconds IdleSearchPeriod(250);

void DrainDeviceNotices() {
    sdl::Event events[16];
    bool any = false;
    while (Sdl()->SDL_PeepEvents(events, 16, sdl::GetEvent, sdl::JoyDeviceAdded, sdl::JoyDeviceRemoved) > 0)
        any = true;
    if (any)
        ++DeviceChanges;
}

} // namespace

struct TDXInput::Device {
    bool sdlStarted = false;
    // False until the first search; afterwards, DeviceChanges as it saw it.
    bool searched = false;
    unsigned seenChanges = 0;
    sdl::Joystick* joystick = nullptr;
    int axes = 0;
    int buttons = 0;
    // When SDL last looked for devices while none was open.
    std::chrono::steady_clock::time_point lastSearch{};

    ~Device() {
        if (joystick)
            Sdl()->SDL_JoystickClose(joystick);
        if (sdlStarted)
            Sdl()->SDL_QuitSubSystem(sdl::InitJoystick);
    }
};

TDXInput::TDXInput() = default;
TDXInput::~TDXInput() = default;

void TDXInput::Load() {
    if (m_loaded)
        return;
    m_loaded = true;
    m_device = std::make_unique<Device>();
    if (Joystick.Enabled && Joystick.ID >= 0 && Sdl()) {
        // SIGTERM and SIGINT belong to the program, never to SDL's quit event.
        Sdl()->SDL_SetHintWithPriority(sdl::HintNoSignalHandlers, "1", sdl::HintOverride);
        if (Sdl()->SDL_InitSubSystem(sdl::InitJoystick) == 0) {
            m_device->sdlStarted = true;
            // Switching events off drops those queued: count any news first,
            // for other components of this process.
            DrainDeviceNotices();
            // Poll() reads the state directly and drains nothing but the
            // notices of devices coming and going, so nothing else may queue.
            Sdl()->SDL_JoystickEventState(sdl::Ignore);
            Sdl()->SDL_EventState(sdl::JoyDeviceAdded, sdl::Enable);
            Sdl()->SDL_EventState(sdl::JoyDeviceRemoved, sdl::Enable);
        }
    }
    Poll();
}

void TDXInput::FollowDevices() {
    if (!m_device || !m_device->sdlStarted)
        return;
    // SDL notices devices coming and going here, and queues its news. With
    // no device open that is all it does, at a system call or two a time:
    // then a few times a second is soon enough for a stick plugged in.
    const auto now = std::chrono::steady_clock::now();
    bool updated = false;
    if (m_device->joystick || now - m_device->lastSearch >= IdleSearchPeriod) {
        m_device->lastSearch = now;
        Sdl()->SDL_JoystickUpdate();
        updated = true;
    }
    DrainDeviceNotices();
    if (m_device->joystick && !Sdl()->SDL_JoystickGetAttached(m_device->joystick))
        ReleaseDevice();
    if (m_device->searched && m_device->seenChanges == DeviceChanges)
        return;
    m_device->searched = true;
    m_device->seenChanges = DeviceChanges;
    ChooseDevice();
    // A device news of which came without an update has no state read yet.
    if (!updated && m_device->joystick)
        Sdl()->SDL_JoystickUpdate();
}

void TDXInput::ChooseDevice() {
    const sdl::JoystickID previous = m_device->joystick ? Sdl()->SDL_JoystickInstanceID(m_device->joystick) : -1;
    sdl::Joystick* chosen = nullptr;
    const int count = std::min(Sdl()->SDL_NumJoysticks(), MaxDeviceIndex);
    int answered = 0;
    for (int index = 0; index < count; ++index) {
        // Opening the device in use again only counts a reference, so it is
        // released below only after this, never closed and reopened.
        sdl::Joystick* candidate = Sdl()->SDL_JoystickOpen(index);
        if (!candidate)
            continue;
        if (answered++ == Joystick.ID) {
            chosen = candidate;
            break;
        }
        Sdl()->SDL_JoystickClose(candidate);
    }
    ReleaseDevice();
    if (!chosen)
        return;
    m_device->joystick = chosen;
    m_device->axes = std::max(Sdl()->SDL_JoystickNumAxes(chosen), 0);
    m_device->buttons = std::clamp(Sdl()->SDL_JoystickNumButtons(chosen), 0, MaxButtons);
    // Another device, or the same one back: what it holds is a press.
    if (Sdl()->SDL_JoystickInstanceID(chosen) != previous)
        m_lastReported = TInputStates();
}

void TDXInput::ReleaseDevice() {
    if (m_device->joystick)
        Sdl()->SDL_JoystickClose(m_device->joystick);
    m_device->joystick = nullptr;
    m_device->axes = 0;
    m_device->buttons = 0;
}

bool TDXInput::Attached() const {
    return m_device && m_device->joystick && Sdl()->SDL_JoystickGetAttached(m_device->joystick);
}

bool TDXInput::OwnerActive() const {
    if (m_ownerActive)
        return m_ownerActive();
    return QGuiApplication::focusWindow() != nullptr;
}

TInputStates TDXInput::ReadStates() const {
    TInputStates states;
    if (!m_device || !m_device->joystick)
        return states;
    if (ActiveOnly && !OwnerActive())
        return states;
    sdl::Joystick* joystick = m_device->joystick;
    const int x = m_device->axes > 0
                      ? AxisValue(Sdl()->SDL_JoystickGetAxis(joystick, 0), Joystick.DeadZoneX, Joystick.RangeX)
                      : 0;
    const int y = m_device->axes > 1
                      ? AxisValue(Sdl()->SDL_JoystickGetAxis(joystick, 1), Joystick.DeadZoneY, Joystick.RangeY)
                      : 0;
    if (x < 0)
        states.Insert(isLeft);
    if (x > 0)
        states.Insert(isRight);
    if (y < 0)
        states.Insert(isUp);
    if (y > 0)
        states.Insert(isDown);
    for (int button = 0; button < m_device->buttons; ++button) {
        if (Sdl()->SDL_JoystickGetButton(joystick, button))
            states.Insert(isButton1 + button);
    }
    return states;
}

void TDXInput::Poll() {
    FollowDevices();
    const TInputStates reported = ReadStates();
    const std::uint64_t now = reported.Bits();
    const std::uint64_t pressed = now & ~m_lastReported.Bits();
    // Released codes leave; consumed ones stay out until pressed anew.
    m_pending = TInputStates::FromBits((m_pending.Bits() & now) | pressed);
    m_lastReported = reported;
}

} // namespace ludora::platform
