#include "TestMain.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ludora::test {

int RunTestsOnXvfb(int& argc, char** argv, int width, int height, const std::function<int()>& run) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    EnsureRuntimeDir();
    XvfbServer xvfb(width, height);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    return run();
}

} // namespace ludora::test
