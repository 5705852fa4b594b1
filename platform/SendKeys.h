#pragma once

#include <vector>

namespace ludora::platform {

// The keys the front end types for the joystick.
enum class Key { Left, Right, Up, Down, Enter, Esc, PgUp, PgDn };

// The key as the text form names it: "{left}", "{enter}" and so on.
const char* KeyText(Key key);

// Types the keys, in order, into whatever window has the keyboard focus, as
// SendKeys(text) below does. False, with nothing sent, when no X server with
// the XTEST extension is reachable.
bool SendKeys(const std::vector<Key>& keys);

// The text form: types keys into whatever window has the keyboard focus, whichever program
// owns it, as if they came from the keyboard. keys is one or more of
// "{left}", "{right}", "{up}", "{down}", "{enter}", "{esc}", "{pgup}",
// "{pgdn}" (letter case ignored); each becomes exactly one press and one
// release of that key with no modifier. The server has taken the events
// before it returns; no event of this program is dispatched, with
// wait or without. False, with nothing sent, when keys holds anything else
// or no X server with the XTEST extension is reachable.
bool SendKeys(const char* keys, bool wait);

} // namespace ludora::platform
