#pragma once

#include <QList>

namespace ludora::test {

// Presses and releases each key (X keysyms) through the X server's test
// extension, all in one flush, so they reach the focused window as a burst.
bool SendKeyBurst(const QList<unsigned long>& keysyms);
// Holds one key down for heldMs, as briefly as a person's press, then lets go.
bool HoldKey(unsigned long keysym, int heldMs = 60);

} // namespace ludora::test
