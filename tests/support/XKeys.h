#pragma once

#include <QList>

namespace ludora::test {

// Presses and releases each key (X keysyms) through the X server's test
// extension, all in one flush, so they reach the focused window as a burst.
bool SendKeyBurst(const QList<unsigned long>& keysyms);

} // namespace ludora::test
