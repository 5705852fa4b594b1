/*
 * Drives TDXInput against virtual joysticks and checks which input codes it leaves pending after
 * Load and after each Poll. Each test builds sticks and sets their axes, buttons and hat. It then
 * polls and reads PendingStates through Codes. A code enters on a press, stays out once the caller
 * removes it while it is still held, and leaves on release. Sticks may appear or vanish, or be
 * chosen by Joystick.ID, and ActiveOnly ties reporting to an owner window; the last test checks
 * the program's own SDL declarations against SDL's headers.
 */
#include "platform/DXInput.h"
#include "platform/SdlJoystickApi.h"
#include "tests/support/VirtualJoystick.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstddef>
#include <type_traits>
#include <vector>

using namespace ludora::platform;
using ludora::test::VirtualJoystick;

namespace {

// Walks every code from 0 up to InputStateCount, so the result is always in ascending order and
// each expected list below is written in that order.
std::vector<int> Codes(const TInputStates& states) {
    std::vector<int> codes;
    for (int code = 0; code < InputStateCount; ++code) {
        if (states.Contains(code))
            codes.push_back(code);
    }
    return codes;
}

using CodeList = std::vector<int>;

// One dead-zone case: the axis 0 and axis 1 positions in percent of full deflection, a name used
// as the test's suffix, and the codes expected after one poll.
struct AxisCase {
    const char* name;
    int xPercent;
    int yPercent;
    CodeList expected;
};

class DeadZone : public testing::TestWithParam<AxisCase> {};

TEST_P(DeadZone, StickPositionReportsDirectionsOnlyBeyondHalfOfHalfTheSpan) {
    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    TDXInput input;
    // Load runs before the axes move, so the position is first seen by the Poll below; both axes
    // are set before it, so each case is one combined position.
    input.Load();
    stick.SetAxisPercent(0, GetParam().xPercent);
    stick.SetAxisPercent(1, GetParam().yPercent);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), GetParam().expected);
}

// 49 percent stays inside the dead zone and 51 percent leaves it. The last case shows each axis is
// judged alone: x at 80 passes and gives isRight, while y at 30 does not, so isDown is absent.
// FullLeft at -101 still gives only isLeft.
INSTANTIATE_TEST_SUITE_P(Axes, DeadZone,
                         testing::Values(AxisCase{"Centre", 0, 0, {}}, AxisCase{"Right49", 49, 0, {}},
                                         AxisCase{"Left49", -49, 0, {}}, AxisCase{"Down49", 0, 49, {}},
                                         AxisCase{"Up49", 0, -49, {}}, AxisCase{"Right51", 51, 0, {isRight}},
                                         AxisCase{"Left51", -51, 0, {isLeft}}, AxisCase{"Down51", 0, 51, {isDown}},
                                         AxisCase{"Up51", 0, -51, {isUp}}, AxisCase{"FullRight", 100, 0, {isRight}},
                                         AxisCase{"FullLeft", -101, 0, {isLeft}},
                                         AxisCase{"UpLeft", -100, -100, {isUp, isLeft}},
                                         AxisCase{"DownRightOnlyXBeyond", 80, 30, {isRight}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Button n maps to code n + 3: 1 gives 4, 12 gives 15, 32 gives 35. Buttons 33 and 40, axis 2 and
// the hat are all set as well, yet none of them adds a code.
TEST(DXInputButtons, ButtonsOneToThirtyTwoAreCodesFourToThirtyFiveAndZAndHatReportNothing) {
    VirtualJoystick stick(3, 40, 1);
    ASSERT_TRUE(stick.Valid());
    TDXInput input;
    input.Load();
    stick.SetButton(1, true);
    stick.SetButton(12, true);
    stick.SetButton(32, true);
    stick.SetButton(33, true);
    stick.SetButton(40, true);
    stick.SetAxisPercent(2, 100);
    stick.SetHat(0, SDL_HAT_LEFTUP);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{4, 15, 35}));
}

TEST(DXInputPressRelease, CodesEnterOnPressLeaveOnReleaseAndStayOutWhileHeldOnceConsumed) {
    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    TDXInput input;
    input.Load();

    stick.SetButton(1, true);
    stick.SetAxisPercent(0, -100);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{isLeft, 4}));

    // Consumed button stays out while held; the untouched direction stays in.
    input.PendingStates().Remove(4);
    // Several ticks rather than one, so a consumed code that came back on any later poll would
    // also be caught.
    for (int tick = 0; tick < 3; ++tick) {
        input.Poll();
        EXPECT_EQ(Codes(input.PendingStates()), (CodeList{isLeft})) << "tick " << tick;
    }

    // A new press after a release enters again.
    stick.SetButton(1, false);
    // Release alone adds nothing, and the press that follows enters code 4 again although it was
    // consumed before.
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{isLeft}));
    stick.SetButton(1, true);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{isLeft, 4}));

    // A code never consumed leaves on release.
    stick.Centre();
    // The expected empty set shows Centre lets go of the direction and the button together. Code 4
    // was not removed after its second press, so it leaves on release along with isLeft.
    input.Poll();
    EXPECT_TRUE(input.PendingStates().IsEmpty());
}

TEST(DXInputPressRelease, PressAndReleaseBetweenPollsIsNeverSeen) {
    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    TDXInput input;
    input.Load();
    stick.SetButton(2, true);
    // Both changes land before any Poll, so the state sampled is released: a press shorter than
    // one poll interval is lost, not queued.
    stick.SetButton(2, false);
    input.Poll();
    EXPECT_TRUE(input.PendingStates().IsEmpty());
}

TEST(DXInputLoad, ButtonHeldAtLoadIsAPressFromTheLoadPoll) {
    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    stick.SetButton(3, true);
    TDXInput input;
    // Load itself samples the stick: button 3, held beforehand, is pending as code 6 without any
    // Poll call.
    input.Load();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{6}));
}

TEST(DXInputLoad, IdPicksTheNthDeviceThatAnswers) {
    VirtualJoystick first;
    VirtualJoystick second;
    ASSERT_TRUE(first.Valid() && second.Valid());
    first.SetButton(1, true);
    second.SetButton(2, true);

    TDXInput input;
    // ID counts answering devices from zero, so 1 selects the second stick, whose button 2 gives
    // code 5; the first stick's button 1, code 4, is not reported.
    input.Joystick.ID = 1;
    input.Load();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{5}));

    TDXInput missing;
    // With only two sticks present, ID 2 finds none: nothing is attached and nothing is pending.
    missing.Joystick.ID = 2;
    missing.Load();
    EXPECT_FALSE(missing.Attached());
    EXPECT_TRUE(missing.PendingStates().IsEmpty());
}

TEST(DXInputLoad, WithoutAnyJoystickPollsReportNothing) {
    TDXInput input;
    input.Poll(); // before Load as well
    input.Load();
    input.Poll();
    // Poll before Load, and polls with no device at all, must leave the set empty and the
    // component detached.
    EXPECT_FALSE(input.Attached());
    EXPECT_TRUE(input.PendingStates().IsEmpty());
}

TEST(DXInputHotPlug, StickAttachedAfterLoadIsFoundAtTheNextPollByEveryComponent) {
    // Two components in one process share SDL's queue of device news.
    TDXInput input;
    TDXInput other;
    input.Load();
    other.Load();
    input.Poll();
    other.Poll();
    // Both components poll once with no stick, so the stick made next has to be discovered by
    // Poll, not by Load.
    ASSERT_FALSE(input.Attached());

    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    stick.SetButton(1, true);
    stick.SetAxisPercent(0, 100);
    input.Poll();
    other.Poll();
    EXPECT_TRUE(input.Attached());
    EXPECT_TRUE(other.Attached());
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{isRight, 4}));
    EXPECT_EQ(Codes(other.PendingStates()), (CodeList{isRight, 4}));
}

TEST(DXInputHotPlug, StickUnpluggedWhileHeldReportsNothingAndWorksAgainOnceBack) {
    auto stick = std::make_unique<VirtualJoystick>();
    ASSERT_TRUE(stick->Valid());
    TDXInput input;
    input.Load();
    stick->SetButton(1, true);
    stick->SetAxisPercent(1, 100);
    input.Poll();
    ASSERT_EQ(Codes(input.PendingStates()), (CodeList{isDown, 4}));
    ASSERT_TRUE(input.Attached());
    // Code 4 is consumed before the unplug while isDown is left pending; the ticks after Detach
    // check that neither lingers.
    input.PendingStates().Remove(4);

    stick->Detach();
    for (int tick = 0; tick < 3; ++tick) {
        input.Poll();
        EXPECT_FALSE(input.Attached());
        EXPECT_TRUE(input.PendingStates().IsEmpty()) << "tick " << tick;
    }
    // Destroying the already detached stick must not bring any code back either.
    stick.reset();
    input.Poll();
    EXPECT_TRUE(input.PendingStates().IsEmpty());

    // Back with the same button held: one new press, consumed as before.
    stick = std::make_unique<VirtualJoystick>();
    ASSERT_TRUE(stick->Valid());
    stick->SetButton(1, true);
    input.Poll();
    EXPECT_TRUE(input.Attached());
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{4}));
    input.PendingStates().Remove(4);
    for (int tick = 0; tick < 3; ++tick) {
        input.Poll();
        EXPECT_TRUE(input.PendingStates().IsEmpty()) << "tick " << tick;
    }
    // Releasing button 1 and pushing left shows that the reconnected stick drives directions as
    // before.
    stick->SetButton(1, false);
    stick->SetAxisPercent(0, -100);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{isLeft}));
}

TEST(DXInputHotPlug, StickGoneAndBackBetweenTwoPollsCountsAHeldButtonAsANewPress) {
    auto stick = std::make_unique<VirtualJoystick>();
    ASSERT_TRUE(stick->Valid());
    stick->SetButton(2, true);
    TDXInput input;
    input.Load();
    ASSERT_EQ(Codes(input.PendingStates()), (CodeList{5}));
    input.PendingStates().Remove(5);

    // The assignment destroys the old stick and creates another before the next Poll, so no poll
    // ever sees the slot empty. The held button 2 still counts as a new press, code 5, although it
    // was removed.
    stick = std::make_unique<VirtualJoystick>();
    ASSERT_TRUE(stick->Valid());
    stick->SetButton(2, true);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{5}));
}

TEST(DXInputHotPlug, AnotherStickComingOrGoingLeavesTheStickInUseAlone) {
    VirtualJoystick used;
    ASSERT_TRUE(used.Valid());
    TDXInput input;
    input.Load();
    used.SetButton(1, true);
    input.Poll();
    ASSERT_EQ(Codes(input.PendingStates()), (CodeList{4}));
    input.PendingStates().Remove(4);

    // The newcomer is searched past, and what the used stick holds stays
    // consumed: no second press from the search.
    auto newcomer = std::make_unique<VirtualJoystick>();
    ASSERT_TRUE(newcomer->Valid());
    newcomer->SetButton(3, true);
    input.Poll();
    EXPECT_TRUE(input.Attached());
    EXPECT_TRUE(input.PendingStates().IsEmpty());
    newcomer.reset();
    input.Poll();
    EXPECT_TRUE(input.PendingStates().IsEmpty());
    // Button 1 of the used stick is still held and consumed, so pressing button 2 adds only code
    // 5.
    used.SetButton(2, true);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{5}));
}

TEST(DXInputHotPlug, WhenTheFirstOfTwoSticksGoesTheIdRulesPickAgain) {
    auto first = std::make_unique<VirtualJoystick>();
    VirtualJoystick second;
    ASSERT_TRUE(first->Valid() && second.Valid());
    first->SetButton(1, true);
    second.SetButton(2, true);

    TDXInput zero;
    TDXInput one;
    one.Joystick.ID = 1;
    zero.Load();
    one.Load();
    ASSERT_EQ(Codes(zero.PendingStates()), (CodeList{4}));
    ASSERT_EQ(Codes(one.PendingStates()), (CodeList{5}));

    // zero holds ID 0 and one holds ID 1; when the first stick goes, both apply the ID rule again
    // to the devices that remain.
    first->Detach();
    zero.Poll();
    one.Poll();
    EXPECT_TRUE(zero.Attached()) << "ID 0 moves on to the remaining stick";
    EXPECT_EQ(Codes(zero.PendingStates()), (CodeList{5}));
    EXPECT_FALSE(one.Attached()) << "there is no second stick any more";
    EXPECT_TRUE(one.PendingStates().IsEmpty());
}

TEST(DXInputHotPlug, SwitchedOffComponentNeverLooksForSticks) {
    TDXInput input;
    // Enabled is cleared before Load; a stick plugged in afterwards, with a button held, is then
    // never attached.
    input.Joystick.Enabled = false;
    input.Load();
    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    stick.SetButton(1, true);
    input.Poll();
    EXPECT_FALSE(input.Attached());
    EXPECT_TRUE(input.PendingStates().IsEmpty());
}

TEST(DXInputStates, CodesOutsideTheRangeAreNeverMembers) {
    // Every bit is set, yet only codes 0 to 35 answer: negative codes and codes from 36 up are
    // reported as non-members by Contains.
    TInputStates states = TInputStates::FromBits(~std::uint64_t{0});
    for (int code : {-1, 36, 99, 1000})
        EXPECT_FALSE(states.Contains(code)) << code;
    EXPECT_TRUE(states.Contains(0));
    EXPECT_TRUE(states.Contains(35));
}

// Activating windows needs a platform that tracks them; the offscreen one does.
void Activate(QWidget& window) {
    window.activateWindow();
    // activateWindow only asks; the loop pumps Qt's events up to 50 times until the window reports
    // itself active, and callers assert the outcome.
    for (int i = 0; i < 50 && !window.isActiveWindow(); ++i)
        QApplication::processEvents();
}

TEST(DXInputActiveOnly, ReportsNothingWhileTheOwnerIsNotActiveAndAHeldButtonCountsAgainAfterwards) {
    QWidget owner;
    QWidget other;
    owner.show();
    other.show();
    Activate(owner);
    ASSERT_TRUE(owner.isActiveWindow());

    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    TDXInput input;
    // With ActiveOnly set, the owner callback decides each poll; the lambda is queried live, so
    // the Activate calls below change its answer without touching input.
    input.ActiveOnly = true;
    input.SetOwnerActive([&owner] { return owner.isActiveWindow(); });
    input.Load();

    stick.SetButton(1, true);
    input.Poll();
    ASSERT_EQ(Codes(input.PendingStates()), (CodeList{4}));
    input.PendingStates().Remove(4);

    Activate(other);
    ASSERT_FALSE(owner.isActiveWindow());
    input.Poll();
    // While the owner is inactive the set stays empty, even for button 2, which is pressed during
    // that time.
    EXPECT_TRUE(input.PendingStates().IsEmpty());
    stick.SetButton(2, true);
    input.Poll();
    EXPECT_TRUE(input.PendingStates().IsEmpty());

    // Still held on return: both count as new presses, the consumed one too.
    Activate(owner);
    input.Poll();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{4, 5}));
}

TEST(DXInputActiveOnly, OffReportsWhileAnotherWindowIsActive) {
    QWidget owner;
    QWidget other;
    owner.show();
    other.show();
    Activate(other);
    ASSERT_FALSE(owner.isActiveWindow());

    VirtualJoystick stick;
    ASSERT_TRUE(stick.Valid());
    stick.SetButton(1, true);
    TDXInput input;
    // ActiveOnly keeps its default here, and the installed callback does not hold reporting back:
    // button 1 is reported although another window is active.
    input.SetOwnerActive([&owner] { return owner.isActiveWindow(); });
    input.Load();
    EXPECT_EQ(Codes(input.PendingStates()), (CodeList{4}));
}

// SDL's types as the program's own declarations name them: the opaque
// handle and the event by their own names, enumerations as int.
template <class T> struct AsDeclared { using type = T; };
template <> struct AsDeclared<SDL_Joystick*> { using type = sdl::Joystick*; };
template <> struct AsDeclared<SDL_Event*> { using type = sdl::Event*; };
template <> struct AsDeclared<SDL_bool> { using type = int; };
template <> struct AsDeclared<SDL_eventaction> { using type = int; };
template <> struct AsDeclared<SDL_HintPriority> { using type = int; };
// Maps the return type and each parameter type through AsDeclared, so a whole SDL function
// signature becomes the form the program's declarations use; all other types pass through
// unchanged.
template <class R, class... A> struct AsDeclared<R (*)(A...)> {
    using type = typename AsDeclared<R>::type (*)(typename AsDeclared<A>::type...);
};

TEST(SdlDeclarations, EveryFunctionTypeAndValueMatchesSdlsOwnHeaders) {
// Expanded once per name that LUDORA_SDL_FUNCTIONS lists; each check compares the mapped type of
// &::SDL_name with sdl::name and names the function on failure.
#define LUDORA_SDL_SAME(name)                                                                                          \
    EXPECT_TRUE((std::is_same_v<AsDeclared<decltype(&::SDL_##name)>::type, sdl::name>)) << "SDL_" #name;
    LUDORA_SDL_FUNCTIONS(LUDORA_SDL_SAME)
#undef LUDORA_SDL_SAME
    EXPECT_EQ(sizeof(SDL_bool), sizeof(int));
    EXPECT_EQ(sizeof(SDL_eventaction), sizeof(int));
    EXPECT_EQ(sizeof(SDL_HintPriority), sizeof(int));
    EXPECT_EQ(sizeof(sdl::Event), sizeof(SDL_Event));
    EXPECT_EQ(offsetof(SDL_Event, type), std::size_t{0});
    EXPECT_TRUE((std::is_same_v<SDL_JoystickID, sdl::JoystickID>));
    // Each constant is compared through its SDL spelling, converted to the type that the program's
    // own constant uses.
    EXPECT_EQ(sdl::InitJoystick, Uint32{SDL_INIT_JOYSTICK});
    EXPECT_EQ(sdl::JoyDeviceAdded, Uint32{SDL_JOYDEVICEADDED});
    EXPECT_EQ(sdl::JoyDeviceRemoved, Uint32{SDL_JOYDEVICEREMOVED});
    EXPECT_EQ(sdl::GetEvent, int{SDL_GETEVENT});
    EXPECT_EQ(sdl::Ignore, SDL_IGNORE);
    EXPECT_EQ(sdl::Enable, SDL_ENABLE);
    EXPECT_EQ(sdl::HintOverride, int{SDL_HINT_OVERRIDE});
    EXPECT_STREQ(sdl::HintNoSignalHandlers, SDL_HINT_NO_SIGNAL_HANDLERS);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ludora::test::EnsureRuntimeDir();
    // QT_QPA_PLATFORM has to be set before QApplication is constructed, because Qt picks its
    // platform then; the offscreen one tracks active windows for the ActiveOnly tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
