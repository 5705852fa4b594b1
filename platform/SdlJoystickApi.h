#pragma once

#include <cstdint>

// The part of SDL2's C interface the joystick component calls. SDL is loaded
// at run time, so the programs build without SDL's development package and
// the dozens of others it pulls in. SDL keeps this interface stable across
// 2.x; a test holds every declaration here against SDL's own headers.
namespace ludora::platform::sdl {

// SDL's own, never looked into.
struct Joystick;
using JoystickID = std::int32_t;

// SDL_Event is a 56-byte union; of the joystick device notices only the
// type is read.
union Event {
    std::uint32_t type;
    std::uint8_t padding[56];
};

// Enumerations in SDL's interface have int's size and passing.
constexpr std::uint32_t InitJoystick = 0x200;
constexpr std::uint32_t JoyDeviceAdded = 0x605;
constexpr std::uint32_t JoyDeviceRemoved = 0x606;
constexpr int GetEvent = 2;
constexpr int Ignore = 0;
constexpr int Enable = 1;
constexpr int HintOverride = 2;
constexpr const char* HintNoSignalHandlers = "SDL_NO_SIGNAL_HANDLERS";

// Each function's type, named as SDL's function without its "SDL_".
using EventState = std::uint8_t (*)(std::uint32_t type, int state);
using InitSubSystem = int (*)(std::uint32_t flags);
using JoystickClose = void (*)(Joystick* joystick);
using JoystickEventState = int (*)(int state);
using JoystickGetAttached = int (*)(Joystick* joystick);
using JoystickGetAxis = std::int16_t (*)(Joystick* joystick, int axis);
using JoystickGetButton = std::uint8_t (*)(Joystick* joystick, int button);
using JoystickInstanceID = JoystickID (*)(Joystick* joystick);
using JoystickNumAxes = int (*)(Joystick* joystick);
using JoystickNumButtons = int (*)(Joystick* joystick);
using JoystickOpen = Joystick* (*)(int deviceIndex);
using JoystickUpdate = void (*)();
using NumJoysticks = int (*)();
using PeepEvents = int (*)(Event* events, int count, int action, std::uint32_t minType, std::uint32_t maxType);
using QuitSubSystem = void (*)(std::uint32_t flags);
using SetHintWithPriority = int (*)(const char* name, const char* value, int priority);

} // namespace ludora::platform::sdl

// Every function above, for lists made by a macro.
#define LUDORA_SDL_FUNCTIONS(X)                                                                                        \
    X(EventState)                                                                                                      \
    X(InitSubSystem)                                                                                                   \
    X(JoystickClose)                                                                                                   \
    X(JoystickEventState)                                                                                              \
    X(JoystickGetAttached)                                                                                             \
    X(JoystickGetAxis)                                                                                                 \
    X(JoystickGetButton)                                                                                               \
    X(JoystickInstanceID)                                                                                              \
    X(JoystickNumAxes)                                                                                                 \
    X(JoystickNumButtons)                                                                                              \
    X(JoystickOpen)                                                                                                    \
    X(JoystickUpdate)                                                                                                  \
    X(NumJoysticks)                                                                                                    \
    X(PeepEvents)                                                                                                      \
    X(QuitSubSystem)                                                                                                   \
    X(SetHintWithPriority)
