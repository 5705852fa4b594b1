#pragma once

#include <memory>

namespace ludora::test {

// One of SDL's virtual joysticks, attached for as long as the object lives.
// It lives in this process only, so the joystick component under test must
// run here too; attach it before the component loads to be found.
class VirtualJoystick {
public:
    explicit VirtualJoystick(int axes = 2, int buttons = 12, int hats = 1);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool Valid() const;
    // Position -32768..32767.
    void SetAxis(int axis, int position);
    // Percent of half the span, -100..100.
    void SetAxisPercent(int axis, int percent);
    // Button 1..n as the joystick columns count them.
    void SetButton(int button, bool down);
    void SetHat(int hat, int sdlHatValue);
    void Centre();
    // Unplugs it now; later calls do nothing.
    void Detach();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ludora::test
