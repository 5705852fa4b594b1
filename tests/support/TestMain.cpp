#include "tests/support/TestMain.h"

#include "tests/support/CaseState.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/XvfbServer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace ludora::test {

namespace {

// Takes the flag out, so the application object does not see it.
bool TakeFlag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

// The fonts the tests see are the ones the set-up installs (DejaVu), not
// whatever else the machine has: fontconfig reads only that folder, through
// a configuration file of the process's own runtime folder.
void PinFonts() {
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    const QString config = runtime + "/fonts.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
               "  <cachedir>" +
               runtime.toHtmlEscaped().toUtf8() +
               "/fontconfig</cachedir>\n"
               "</fontconfig>\n");
    file.close();
    // Inherited by the programs the tests start.
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
}

} // namespace

int RunTestsOnXvfb(int& argc, char** argv, int width, int height, const std::function<int()>& run) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool onDesktop = TakeFlag(argc, argv, "--desktop");
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    EnsureRuntimeDir();
    PinFonts();
    XvfbServer xvfb(width, height);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    std::optional<DesktopSession> desktop;
    if (onDesktop && !desktop.emplace().Running()) {
        std::fprintf(stderr, "openbox and tint2 did not come up: %s\n", qPrintable(desktop->Failure()));
        return 1;
    }
    WatchCaseState();
    return run();
}

} // namespace ludora::test
