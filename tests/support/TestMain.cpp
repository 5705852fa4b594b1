#include "tests/support/TestMain.h"

#include "tests/support/DesktopSession.h"
#include "tests/support/XvfbServer.h"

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

} // namespace

int RunTestsOnXvfb(int& argc, char** argv, int width, int height, const std::function<int()>& run) {
    ::testing::InitGoogleTest(&argc, argv);
    const bool onDesktop = TakeFlag(argc, argv, "--desktop");
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    EnsureRuntimeDir();
    XvfbServer xvfb(width, height);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    std::optional<DesktopSession> desktop;
    if (onDesktop && !desktop.emplace().Running()) {
        std::fprintf(stderr, "openbox and tint2 did not come up\n");
        return 1;
    }
    return run();
}

} // namespace ludora::test
