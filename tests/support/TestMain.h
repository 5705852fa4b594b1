#pragma once

#include <functional>

namespace ludora::test {

// main() of a test binary that needs X: parses the test flags, then, unless
// the tests are only being listed, starts a private Xvfb of width x height
// (with a private runtime folder) and calls run, which makes the application
// object and runs the tests. Returns the tests' result. With --desktop among
// the arguments the tests run on a DesktopSession (window manager and
// panel) on that server instead of a bare one. All cases the run is given
// share that server; between cases the state they may count on is checked
// and put back (CaseState.h). Fontconfig sees one font set only, chosen with
// --fonts=dejavu|noto|liberation (DejaVu by default), and --dpi=N sets the
// screens' font resolution (QT_FONT_DPI).
int RunTestsOnXvfb(int& argc, char** argv, int width, int height, const std::function<int()>& run);

} // namespace ludora::test
