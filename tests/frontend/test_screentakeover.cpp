// The screen takeover's crash-record rules, without an X server: the record
// lives in the private runtime folder, keyed by a display nobody serves.
#include "frontend/ScreenTakeover.h"
#include "platform/DisplayModeRecord.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace ludora;
using platform::DisplayModeRecord;
using platform::ScreenMode;

namespace {

// Field-by-field equality of width, height and refresh rate, used wherever a whole mode must
// match.
bool Same(const ScreenMode& a, const ScreenMode& b) {
    return a.width == b.width && a.height == b.height && a.refreshHz == b.refreshHz;
}

// ModeToGiveBack prefers the owner's recorded mode and falls back to the crashed run's mode.
// SizeWithoutASwitch tries the recorded size, then the current mode, then the screen's size.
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
    // Only width and height are compared below, so the screen's refresh of 0 never matters. With
    // no record and a current mode of {0,0,0}, the result is the screen's 1280x1024, so an
    // all-zero current mode counts as unknown.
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

// Points the record at a fresh owner-only runtime folder and at a display with no server, then
// puts both variables back so later tests see the caller's environment.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
        // qgetenv gives a null array for an unset variable, which Restore later uses to unset it
        // rather than set it to empty.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // No server answers here: a switch fails, the record rules still hold.
        qputenv("DISPLAY", ":97");
    }
    void TearDown() override {
        // Removed before the variables are restored, while the record's path still resolves to the
        // test's folder and display.
        DisplayModeRecord::Remove();
        Restore("XDG_RUNTIME_DIR", m_savedRuntime);
        Restore("DISPLAY", m_savedDisplay);
    }
    static void Restore(const char* name, const QByteArray& value) {
        // Null means the variable was unset before; an empty but non-null value is put back as
        // empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Deleted with the fixture after TearDown, taking any leftover .bad or .target files with it.
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime, m_savedDisplay;
};

// Without a record there is nothing to give back; a record is tried once and
// goes either way, so a mode that cannot be set is not tried at every start.
TEST_F(RecordTest, RestoreActsOnlyOnARecordAndUsesItUp) {
    // With no record, a restore counts as success and creates nothing.
    EXPECT_TRUE(ScreenTakeover::RestoreRecordedMode());
    EXPECT_FALSE(DisplayModeRecord::Read());

    ASSERT_TRUE(DisplayModeRecord::Write({1920, 1200, 60}));
    ScreenTakeover takeover;
    // ReadRecord loads the record into the object without consuming it; the file is still there
    // for the restore that follows.
    takeover.ReadRecord();
    ASSERT_TRUE(takeover.Recorded());
    EXPECT_TRUE(Same(*takeover.Recorded(), {1920, 1200, 60}));
    EXPECT_FALSE(ScreenTakeover::RestoreRecordedMode()) << "no server to switch";
    EXPECT_FALSE(DisplayModeRecord::Read());
    EXPECT_FALSE(takeover.Active());
    // No Begin was called, so Active is false and End must neither write nor remove a record.
    takeover.End();
    EXPECT_FALSE(DisplayModeRecord::Read()) << "End without Begin touches nothing";
}

// Anything at the record's name that Write() did not make is bad (another
// user's file, or one others may write, too), is read without blocking or
// following a link, and is set aside by the restore.
TEST_F(RecordTest, OnlyAWrittenRecordIsValidAndABadOneIsSetAside) {
    // Path depends on the fixture's XDG_RUNTIME_DIR and DISPLAY; the cases create objects directly
    // at this name.
    const QString path = DisplayModeRecord::Path();
    ASSERT_FALSE(path.isEmpty());
    const QByteArray name = QFile::encodeName(path);
    // Raw writes through QFile that bypass Write(), so the file gets whatever owner and mode a
    // case then gives it.
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    using State = DisplayModeRecord::State;
    struct Case {
        const char* what;
        std::function<bool()> make;
        State state;
    };
    // Each case leaves the name empty for the next one: a valid record is used up by the restore,
    // and a bad one is renamed to the .bad name.
    const Case cases[] = {
        {"as written",
         [&] {
             return DisplayModeRecord::Write({1920, 1200, 60});
         },
         State::Valid},
        {"written under a umask that lets the group write",
         [&] {
             // Under umask 002 a new file would be group-writable; the case expects Write to still
             // yield a record that passes the group-write check.
             const mode_t saved = umask(002);
             const bool written = DisplayModeRecord::Write({1920, 1200, 60});
             umask(saved);
             return written;
         },
         State::Valid},
        {"owned by another user", [&] { return write("1024 768 60\n") && chown(name.constData(), 65534, 65534) == 0; },
         State::Bad},
        {"writable by the group", [&] { return write("1024 768 60\n") && chmod(name.constData(), 0620) == 0; },
         State::Bad},
        {"writable by others", [&] { return write("1024 768 60\n") && chmod(name.constData(), 0602) == 0; },
         State::Bad},
        {"garbage", [&] { return write("1600 1200 x\n"); }, State::Bad},
        {"negative size", [&] { return write("-1024 768 60\n"); }, State::Bad},
        {"zero size", [&] { return write("0 768 60\n"); }, State::Bad},
        {"beyond any X screen", [&] { return write("99999 768 60\n"); }, State::Bad},
        {"two lines", [&] { return write("1024 768 60\n1024 768 60\n"); }, State::Bad},
        {"no line end", [&] { return write("1024 768 60"); }, State::Bad},
        {"empty", [&] { return write(""); }, State::Bad},
        {"huge", [&] { return write(QByteArray(1 << 20, '1')); }, State::Bad},
        {"link to a good record",
         [&] {
             // The real file moves to .target and a symlink takes the record's name, so the
             // content behind it is good; it must still be Bad because the link is not followed.
             return write("1024 768 60\n") && rename(name.constData(), (name + ".target").constData()) == 0 &&
                    symlink((name + ".target").constData(), name.constData()) == 0;
         },
         State::Bad},
        {"folder", [&] { return mkdir(name.constData(), 0700) == 0; }, State::Bad},
        {"FIFO", [&] { return mkfifo(name.constData(), 0600) == 0; }, State::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must manage to create its object, so the chown case needs the right to change
        // a file's owner.
        ASSERT_TRUE(c.make());
        const DisplayModeRecord::Content found = DisplayModeRecord::Inspect();
        EXPECT_EQ(found.state, c.state);
        struct stat st {};
        if (c.state == State::Valid) {
            EXPECT_TRUE(Same(found.mode, {1920, 1200, 60}));
            EXPECT_FALSE(ScreenTakeover::RestoreRecordedMode()) << "no server to switch";
            // lstat also catches a leftover link; a failure means nothing remains at the name.
            EXPECT_NE(lstat(name.constData(), &st), 0) << "used up";
            continue;
        }
        EXPECT_FALSE(DisplayModeRecord::Read());
        ScreenTakeover takeover;
        takeover.ReadRecord();
        EXPECT_TRUE(takeover.RecordBad());
        EXPECT_FALSE(takeover.Recorded()) << "no server, so no preferred mode either";
        // A bad record makes the restore fail once while renaming it aside. The name is then
        // Absent, so the second restore succeeds.
        EXPECT_FALSE(ScreenTakeover::RestoreRecordedMode()) << "a bad record is a failure";
        EXPECT_NE(lstat(name.constData(), &st), 0) << "not set aside";
        EXPECT_EQ(lstat((name + ".bad").constData(), &st), 0) << "not kept for a look";
        EXPECT_EQ(DisplayModeRecord::Inspect().state, State::Absent);
        EXPECT_TRUE(ScreenTakeover::RestoreRecordedMode()) << "the next restore finds nothing to do";
    }
    // A link's target is never touched.
    QFile target(path + ".target");
    // Read through the .target name, proving the set-aside renamed the link itself and left its
    // target's content alone.
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "1024 768 60\n");
}

} // namespace
