#pragma once

namespace ludora::test {

// Lets one test process serve many cases on one X server: before each case
// it notes the state every case may count on (the screen's mode, the panel,
// the processes of this test, the single-instance lock, the screen-mode
// record, no window of the case left open), and after it fails the case that
// left that state changed, then puts it back so the next case starts as if
// in a fresh process. Installed by RunTestsOnXvfb.
void WatchCaseState();

} // namespace ludora::test
