// The joystick poller's tick as a plain function: held inputs, the five
// columns and whether an emulator runs, tick by tick, without a device or X.
#include "frontend/JoystickTick.h"
#include "tests/support/ConfigDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ludora;
using platform::TInputStates;

namespace {

// Maps a one-based button number onto the input state codes, so Button(1) is isButton1 and
// Button(32) is isButton1 + 31; the Button32IsCode35 case relies on that sum being 35.
constexpr int Button(int n) {
    return platform::isButton1 + n - 1;
}

// The settings with only the joystick columns given; the rest stay NULL.
constexpr auto Joystick = &test::WithJoystickCodes<Settings>;

// Buttons 1..5 for Enter, Esc, Page Up, Page Down and close.
const Settings Standard = Joystick(Button(1), Button(2), Button(3), Button(4), Button(5));

// Codes of all 32 buttons, held together to show that no column fires on a code it was not given.
std::vector<int> AllButtons() {
    std::vector<int> all;
    for (int b = 1; b <= 32; ++b)
        all.push_back(Button(b));
    return all;
}

// One table row: the settings, the codes held through every tick, whether an emulator runs, how
// many ticks run, and the keys and close actions expected over all of them.
struct TickCase {
    const char* name;
    Settings settings;
    std::vector<int> held; // input codes pressed before the first tick and held
    bool emulatorRunning;
    int ticks;
    std::vector<std::string> sent;
    // Ticks whose result is JoystickCloseAction::None add nothing here, so an empty list means no
    // tick closed anything.
    std::vector<JoystickCloseAction> closes; // one per tick that closes
};

// A press enters the pending set once; what a tick consumes stays out while
// the input is held, as the joystick component keeps it.
void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class JoystickTickTable : public ::testing::TestWithParam<TickCase> {};

// The pending set is filled once before the first tick and never refilled, so it holds only what
// each tick leaves in it; no new press can arrive.
TEST_P(JoystickTickTable, SendsTheKeysOfTheHeldInputsTickByTick) {
    const TickCase& c = GetParam();
    TInputStates pending;
    for (int code : c.held)
        pending.Insert(code);
    std::vector<std::string> sent;
    std::vector<JoystickCloseAction> closes;
    for (int tick = 0; tick < c.ticks; ++tick) {
        // JoystickTick takes pending by reference and may remove codes from it: in the expected
        // lists, Enter and Esc go out once in 20 and 5 ticks, while arrows and page keys repeat
        // every tick.
        const JoystickTickResult result = JoystickTick(pending, c.settings, c.emulatorRunning);
        // Keys of one tick are recorded in the order the result gives them, so
        // UpLeftSendsLeftThenUp fixes left before up within a tick.
        for (const platform::Key key : result.keys)
            sent.emplace_back(platform::KeyText(key));
        if (result.close != JoystickCloseAction::None)
            closes.push_back(result.close);
    }
    // Both lists are compared whole, so one key or close too many fails the case as surely as one
    // too few.
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(closes, c.closes);
}

using enum JoystickCloseAction;

INSTANTIATE_TEST_SUITE_P(
    Cases, JoystickTickTable,
    ::testing::Values(
        TickCase{"StickLeftEveryTick", Standard, {platform::isLeft}, false, 3, {"{left}", "{left}", "{left}"}, {}},
        TickCase{"UpLeftSendsLeftThenUp",
                 Standard,
                 {platform::isUp, platform::isLeft},
                 false,
                 2,
                 {"{left}", "{up}", "{left}", "{up}"},
                 {}},
        TickCase{"EnterHeldSendsOne", Standard, {Button(1)}, false, 20, {"{enter}"}, {}},
        TickCase{"EscHeldSendsOne", Standard, {Button(2)}, false, 5, {"{esc}"}, {}},
        TickCase{"PageUpEveryTick", Standard, {Button(3)}, false, 2, {"{pgup}", "{pgup}"}, {}},
        TickCase{"PageDownEveryTick", Standard, {Button(4)}, false, 3, {"{pgdn}", "{pgdn}", "{pgdn}"}, {}},
        TickCase{"EnterAndEscSameCodeOnlyEnter",
                 Joystick(Button(1), Button(1), std::nullopt, std::nullopt, std::nullopt),
                 {Button(1)},
                 false,
                 3,
                 {"{enter}"},
                 {}},
        TickCase{"PgUpAndPgDnSameCodeBoth",
                 Joystick(std::nullopt, std::nullopt, Button(1), Button(1), std::nullopt),
                 {Button(1)},
                 false,
                 2,
                 {"{pgup}", "{pgdn}", "{pgup}", "{pgdn}"},
                 {}},
        TickCase{"DirectionCodeInEnterStopsTheArrow",
                 Joystick(platform::isDown, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                 {platform::isDown},
                 false,
                 3,
                 {"{down}", "{enter}"},
                 {}},
        TickCase{"EnterAndCloseSameCodeEntersAndStaysOpen",
                 Joystick(Button(1), std::nullopt, std::nullopt, std::nullopt, Button(1)),
                 {Button(1)},
                 false,
                 2,
                 {"{enter}"},
                 {}},
        TickCase{"AllColumnsNullOnlyArrows",
                 {},
                 [] {
                     // All 32 buttons plus right on the stick, with every column left at its
                     // default: only the arrow can go out, once per tick.
                     std::vector<int> held = AllButtons();
                     held.push_back(platform::isRight);
                     return held;
                 }(),
                 false,
                 2,
                 {"{right}", "{right}"},
                 {}},
        TickCase{"CodesOutsideTheRangeNeverFire", Joystick(99, -1, 36, 1000, 99), AllButtons(), false, 2, {}, {}},
        TickCase{"Button32IsCode35",
                 Joystick(std::nullopt, std::nullopt, std::nullopt, 35, std::nullopt),
                 {Button(32)},
                 false,
                 2,
                 {"{pgdn}", "{pgdn}"},
                 {}},
        TickCase{
            "CloseWithoutEmulatorClosesTheFrontEndOncePerPress", Standard, {Button(5)}, false, 3, {}, {CloseFrontEnd}},
        TickCase{"WhileAnEmulatorRunsOnlyCloseActsOncePerPress",
                 Standard,
                 {platform::isLeft, Button(1), Button(2), Button(3), Button(5)},
                 true,
                 3,
                 {},
                 {CloseEmulator}},
        TickCase{"EnterAndCloseOnOneButtonClosesARunningEmulatorWithoutEnter",
                 Joystick(Button(1), std::nullopt, std::nullopt, std::nullopt, Button(1)),
                 {Button(1)},
                 true,
                 2,
                 {},
                 {CloseEmulator}}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

// A held Enter that the running emulator kept back goes out once the
// emulator is gone: the tick did not consume it meanwhile.
TEST(JoystickTick, EnterHeldDuringAnEmulatorGoesOutAfterIt) {
    // Checks that a running emulator does not consume a held Enter: it stays in pending until a
    // tick without an emulator sends it and takes it out.
    TInputStates pending;
    pending.Insert(Button(1));
    // With the emulator running the tick returns no keys and Standard's close button is not held,
    // so no close action comes either.
    EXPECT_TRUE(JoystickTick(pending, Standard, true).keys.empty());
    EXPECT_TRUE(pending.Contains(Button(1)));
    const JoystickTickResult after = JoystickTick(pending, Standard, false);
    ASSERT_EQ(after.keys.size(), 1u);
    EXPECT_EQ(after.keys[0], platform::Key::Enter);
    EXPECT_FALSE(pending.Contains(Button(1)));
}

// The close button after it has closed an emulator, tick by tick (50 ms) as
// the front end runs it: the joystick's poll, the quiet time, the tick.
struct QuietCase {
    // A run of 50 ms ticks from the end of the previous phase up to untilMs, with the close button
    // held or not and the emulator running or not throughout.
    const char* name;
    struct Phase {
        int untilMs;
        bool closeHeld;
        bool emulatorRunning;
    };
    std::vector<Phase> phases;
    // Each pair is the tick's time in milliseconds and the close action that tick returned.
    std::vector<std::pair<int, JoystickCloseAction>> closes; // tick time, action
};

void PrintTo(const QuietCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseButtonQuietTable : public ::testing::TestWithParam<QuietCase> {};

// Closes only the emulator at the first press, then the front end only on a press that follows a
// release and a quiet second; the quiet time is what the test checks.
TEST_P(CloseButtonQuietTable, ClosesTheFrontEndOnlyAfterAReleaseAndQuiet) {
    const QuietCase& c = GetParam();
    // The same quiet object lives through every phase, so a close in one phase still governs the
    // presses of the next.
    CloseButtonQuiet quiet;
    TInputStates pending;
    TInputStates held;
    std::vector<std::pair<int, JoystickCloseAction>> closes;
    int now = 0;
    for (const QuietCase::Phase& phase : c.phases) {
        // now carries on from phase to phase: {100, true, true} runs the ticks at 0 and 50 ms, and
        // the next phase starts at 100.
        for (; now < phase.untilMs; now += 50) {
            // As the joystick's poll: a press enters once, a release leaves.
            TInputStates reported;
            if (phase.closeHeld)
                reported.Insert(Button(5));
            // A code stays pending only while it is still reported, and a code is added only on
            // the poll where it first appears: a held close enters at 0 ms, stays out after a tick
            // takes it, and a release clears it.
            pending = TInputStates::FromBits((pending.Bits() & reported.Bits()) | (reported.Bits() & ~held.Bits()));
            held = reported;
            // Filter runs on the same pending set just before the tick, so what it keeps back of
            // the close code is what the tick gets to see.
            quiet.Filter(pending, held, Standard.joyClose, phase.emulatorRunning, now);
            const JoystickTickResult result = JoystickTick(pending, Standard, phase.emulatorRunning);
            if (result.close != JoystickCloseAction::None)
                closes.emplace_back(now, result.close);
            // The quiet time starts only from a tick that closed an emulator; closing the front
            // end starts nothing.
            if (result.close == JoystickCloseAction::CloseEmulator)
                quiet.Start(now);
        }
    }
    EXPECT_EQ(closes, c.closes);
}

// In HeldOnAfterTheCloseCountsFromTheRelease the button is held until 2000 ms, so the 2500 ms
// press comes too soon; released from 2600 ms, the press at 3600 ms closes the front end, a second
// after that release.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseButtonQuietTable,
    ::testing::Values(
        QuietCase{"BounceAfterTheCloseIsIgnored",
                  {{100, true, true}, {300, false, false}, {400, true, false}, {1500, false, false}},
                  {{0, CloseEmulator}}},
        QuietCase{"PressAfterTheQuietClosesTheFrontEnd",
                  {{100, true, true}, {1100, false, false}, {1200, true, false}},
                  {{0, CloseEmulator}, {1100, CloseFrontEnd}}},
        QuietCase{"PressTooEarlyStartsTheQuietAfresh",
                  {{100, true, true},
                   {800, false, false},
                   {900, true, false},
                   {1500, false, false},
                   {1600, true, false},
                   {2700, false, false},
                   {2800, true, false}},
                  {{0, CloseEmulator}, {2700, CloseFrontEnd}}},
        QuietCase{
            "HeldOnAfterTheCloseCountsFromTheRelease",
            {{2000, true, true}, {2500, false, false}, {2600, true, false}, {3600, false, false}, {3700, true, false}},
            {{0, CloseEmulator}, {3600, CloseFrontEnd}}},
        QuietCase{"ANewEmulatorIsClosedAtOnce",
                  {{100, true, true}, {300, false, false}, {400, false, true}, {500, true, true}},
                  {{0, CloseEmulator}, {400, CloseEmulator}}}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

} // namespace
