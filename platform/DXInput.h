#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ludora::platform {

// Input state codes: what the joystick columns of CONFIG store.
inline constexpr int isUp = 0;
inline constexpr int isDown = 1;
inline constexpr int isLeft = 2;
inline constexpr int isRight = 3;
// Button n (1..32) is code isButton1 + n - 1.
inline constexpr int isButton1 = 4;
inline constexpr int InputStateCount = 36;

// A set of input state codes. Codes outside 0..35 are never members.
class TInputStates {
public:
    bool Contains(int code) const { return Valid(code) && (m_bits >> code) & 1u; }
    void Insert(int code) {
        if (Valid(code))
            m_bits |= std::uint64_t{1} << code;
    }
    void Remove(int code) {
        if (Valid(code))
            m_bits &= ~(std::uint64_t{1} << code);
    }
    bool IsEmpty() const { return m_bits == 0; }
    std::uint64_t Bits() const { return m_bits; }
    static TInputStates FromBits(std::uint64_t bits) {
        TInputStates s;
        s.m_bits = bits & ((std::uint64_t{1} << InputStateCount) - 1);
        return s;
    }
    bool operator==(const TInputStates&) const = default;

private:
    static bool Valid(int code) { return code >= 0 && code < InputStateCount; }
    std::uint64_t m_bits = 0;
};

// Settings of the stick; set them before Load(). Every search uses them.
struct TJoystick {
    bool Enabled = true;
    // Which of the devices that open is used, counted from 0.
    int ID = 0;
    // Percent of half the axis span that counts as centred.
    int DeadZoneX = 50;
    int DeadZoneY = 50;
    // Axis values beyond the dead zone are scaled to at most +/- this.
    int RangeX = 1000;
    int RangeY = 1000;
};

// The joystick as both programs read it: no thread or timer of its own; the
// owner calls Poll() from its timer and then tests and consumes codes in
// PendingStates(). A code enters the set on a poll that reports it when the
// poll before did not, and leaves on a poll that no longer reports it. A
// code the owner removes stays out until it is released and pressed again,
// so removing is how a press is consumed; a code left in stays while held.
//
// Directions come from the X and Y axes, buttons 1..32 from the device's
// buttons; other axes and hats report nothing.
//
// Devices may come and go while the program runs (a stick enumerated after
// the program started, a wireless pad that sleeps, a loose cable). A device
// that goes away reports nothing and is released. Whenever SDL says devices
// were added or removed, the next poll searches again, as Load() did, and
// uses what it finds from that poll on: a code held on a newly chosen device
// counts as a press, as at Load(). A poll without such news costs no more
// than reading the device.
class TDXInput {
public:
    TDXInput();
    ~TDXInput();
    TDXInput(const TDXInput&) = delete;
    TDXInput& operator=(const TDXInput&) = delete;

    TJoystick Joystick;
    // When set, polls report nothing while the owner window (or, without
    // one, every window of the program) is not the active window.
    bool ActiveOnly = false;
    // Says whether the owner window is the active one; the widget layer
    // knows its windows, this layer only asks.
    void SetOwnerActive(std::function<bool()> ownerActive) { m_ownerActive = std::move(ownerActive); }

    // Starts following devices, chooses one from Joystick's settings and
    // polls once. Later calls do nothing. Before it, Poll() reports nothing.
    void Load();
    // Searches again if devices came or went since the last poll, then reads
    // the device once and updates PendingStates().
    void Poll();

    TInputStates& PendingStates() { return m_pending; }
    const TInputStates& PendingStates() const { return m_pending; }
    // What the last poll found held, consumed or not.
    const TInputStates& HeldStates() const { return m_lastReported; }

    // True while a device is chosen and present.
    bool Attached() const;

private:
    void FollowDevices();
    void ChooseDevice();
    void ReleaseDevice();
    TInputStates ReadStates() const;
    bool OwnerActive() const;

    struct Device;
    std::unique_ptr<Device> m_device;
    std::function<bool()> m_ownerActive;
    TInputStates m_pending;
    TInputStates m_lastReported;
    bool m_loaded = false;
};

} // namespace ludora::platform
