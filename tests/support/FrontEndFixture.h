#pragma once

#include "frontend/uFrmGoodMerge.h"
#include "frontend/uFrmMain.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestEmuLog.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace ludora::test {

// The front end's main window over a data.fdb of the test's own, with the
// test emulator recording into a log of the test's own. What a test leaves
// goes at its end: the emulator and its child (by the PIDs of the log), the
// front end's record of the emulator, the window, a changed current folder
// and both folders, names that are not UTF-8 included.
class FrontEndFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the main window over m_exe and shows it maximized, as the
    // program does; beforeShow runs on the window in between.
    void ShowFrontEnd(const std::function<void(TFrmMain&)>& beforeShow = {});

    // Presses Enter on the game selected in the games list and runs body
    // while the picker it opens is up; Esc closes the picker afterwards should
    // body leave it open. False when no picker came up.
    bool WithPicker(const std::function<void(TFrmGoodMerge&)>& body);

    // The emulator's start records, once it has written them.
    std::optional<TestEmuLog> WaitForEmulator();

    // The program's folder (data.fdb, Temp/) and the test's own (roms/, the log).
    QTemporaryDir m_exeDir;
    QTemporaryDir m_work;
    QString m_exe, m_roms, m_log, m_savedCwd;
    std::unique_ptr<TFrmMain> m_form;
};

} // namespace ludora::test
