// The screen takeover's crash-record rules, without an X server: the record
// lives in the private runtime folder, keyed by a display nobody serves.
#include "frontend/ScreenTakeover.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace ludora;
using platform::DisplayModeRecord;
using platform::ScreenMode;

namespace {

bool Same(const ScreenMode& a, const ScreenMode& b) {
    return a.width == b.width && a.height == b.height && a.refreshHz == b.refreshHz;
}

TEST(ScreenTakeoverRules, TheRecordedModeIsTheOwnersOnceARunCrashed) {
    const ScreenMode owner{1920, 1200, 60};
    const ScreenMode crashed{1024, 768, 75};
    const ScreenMode screen{1280, 1024, 0};
    EXPECT_TRUE(Same(ModeToGiveBack(owner, crashed), owner));
    EXPECT_TRUE(Same(ModeToGiveBack(std::nullopt, crashed), crashed));

    struct Case {
        const char* name;
        std::optional<ScreenMode> recorded;
        ScreenMode current;
        ScreenMode size;
    };
    const Case cases[] = {
        {"recorded size first", owner, crashed, {1920, 1200, 60}},
        {"else the current mode", std::nullopt, crashed, {1024, 768, 75}},
        {"unknown mode: what the screen shows", std::nullopt, {0, 0, 0}, {1280, 1024, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenMode size = SizeWithoutASwitch(c.recorded, c.current, screen);
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
    }
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // No server answers here: a switch fails, the record rules still hold.
        qputenv("DISPLAY", ":97");
    }
    void TearDown() override {
        DisplayModeRecord::Remove();
        Restore("XDG_RUNTIME_DIR", m_savedRuntime);
        Restore("DISPLAY", m_savedDisplay);
    }
    static void Restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime, m_savedDisplay;
};

// Without a record there is nothing to give back; a record is tried once and
// goes either way, so a mode that cannot be set is not tried at every start.
TEST_F(RecordTest, RestoreActsOnlyOnARecordAndUsesItUp) {
    EXPECT_TRUE(ScreenTakeover::RestoreRecordedMode());
    EXPECT_FALSE(DisplayModeRecord::Read());

    ASSERT_TRUE(DisplayModeRecord::Write({1920, 1200, 60}));
    ScreenTakeover takeover;
    takeover.ReadRecord();
    ASSERT_TRUE(takeover.Recorded());
    EXPECT_TRUE(Same(*takeover.Recorded(), {1920, 1200, 60}));
    EXPECT_FALSE(ScreenTakeover::RestoreRecordedMode()) << "no server to switch";
    EXPECT_FALSE(DisplayModeRecord::Read());
    EXPECT_FALSE(takeover.Active());
    takeover.End();
    EXPECT_FALSE(DisplayModeRecord::Read()) << "End without Begin touches nothing";
}

} // namespace
