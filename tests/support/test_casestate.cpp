// The harness's check between cases: a case that leaves the shared test
// process changed fails, and the next case finds the state put back.

#include "platform/DisplayMode.h"
#include "platform/DisplayModeRecord.h"
#include "platform/InstanceGuard.h"
#include "tests/support/TestMain.h"
#include "tests/support/XRandrModes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace ludora::platform;

namespace {

constexpr int Width = 1024;
constexpr int Height = 768;

// Run only by LeftStateFailsTheCaseAndIsPutBack, in a child of this binary:
// each leaves one thing behind, and E checks that the rest are back.
TEST(DirtyCase, DISABLED_A_LeavesAProcess) {
    const pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(pid, 0);
}

TEST(DirtyCase, DISABLED_B_LeavesTheScreenMode) {
    ASSERT_TRUE(ludora::test::AddOutputMode(800, 600, 60));
    ASSERT_TRUE(DisplayMode::Switch(800, 600, 60));
}

TEST(DirtyCase, DISABLED_C_LeavesARecord) {
    ASSERT_TRUE(DisplayModeRecord::Write({Width, Height, 0}));
}

TEST(DirtyCase, DISABLED_D_LeavesAWindowShown) {
    // Never destroyed: a window outliving the application object would
    // crash, or hang, the child at its exit.
    auto* window = new QWindow;
    window->setTitle(QStringLiteral("Left open"));
    window->resize(100, 100);
    window->show();
    ASSERT_TRUE(window->isVisible());
}

TEST(DirtyCase, DISABLED_E_FindsEverythingBack) {
    const auto mode = DisplayMode::Current();
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->width, Width);
    EXPECT_EQ(mode->height, Height);
    EXPECT_FALSE(DisplayModeRecord::Read());
    for (QWindow* w : QGuiApplication::topLevelWindows())
        EXPECT_FALSE(w->isVisible()) << w->title().toStdString();
}

// Last: a lock held by an object the case leaks cannot be taken back.
TEST(DirtyCase, DISABLED_F_HoldsTheLock) {
    static InstanceGuard guard;
    ASSERT_TRUE(guard.Acquire());
}

TEST(CaseState, LeftStateFailsTheCaseAndIsPutBack) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=DirtyCase.*"});
    const bool finished = child.waitForFinished(60000);
    const QString out = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << out.toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_NE(child.exitCode(), 0) << "dirty cases passed";
    const struct {
        const char* name;
        const char* report;
    } cases[] = {
        {"DirtyCase.DISABLED_A_LeavesAProcess", "still there; killed"},
        {"DirtyCase.DISABLED_B_LeavesTheScreenMode", "screen mode 800x600 instead of 1024x768"},
        {"DirtyCase.DISABLED_C_LeavesARecord", "screen-mode record left behind"},
        {"DirtyCase.DISABLED_D_LeavesAWindowShown", "window \"Left open\" still shown"},
        {"DirtyCase.DISABLED_F_HoldsTheLock", "single-instance lock is still held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(out.contains(QStringLiteral("[  FAILED  ] %1 (").arg(QString::fromLatin1(c.name))));
        EXPECT_TRUE(out.contains(QString::fromLatin1(c.report)));
    }
    EXPECT_TRUE(out.contains("[       OK ] DirtyCase.DISABLED_E_FindsEverythingBack (")) << out.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    return ludora::test::RunTestsOnXvfb(argc, argv, Width, Height, [&] {
        QGuiApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
