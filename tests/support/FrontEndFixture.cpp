/*
 * Gives each front-end test its own program folder and a work folder with roms/ and the emulator
 * log, whose path reaches the test emulator through LUDORA_TESTEMU_LOG. ShowFrontEnd builds the
 * main window over the program folder, WithPicker drives the picker it opens, and WaitForEmulator
 * reads what the emulator wrote. TearDown then clears the environment, kills the processes named
 * in the log, resets the front end's emulator record, closes the window and restores the current
 * folder before removing both folders.
 */
#include "tests/support/FrontEndFixture.h"

#include "platform/FolderTree.h"
#include "platform/ProcessActivation.h"
#include "tests/support/Wait.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace ludora::test {

void FrontEndFixture::SetUp() {
    m_savedCwd = QDir::currentPath();
    ASSERT_TRUE(m_exeDir.isValid());
    ASSERT_TRUE(m_work.isValid());
    m_exe = m_exeDir.path() + "/";
    m_roms = m_work.path() + "/roms/";
    QDir().mkpath(m_roms);
    m_log = m_work.path() + "/emu.log";
    // Set in this process, so every emulator the front end starts inherits the path.
    qputenv("LUDORA_TESTEMU_LOG", QFile::encodeName(m_log));
}

void FrontEndFixture::TearDown() {
    for (const char* name :
         {"LUDORA_TESTEMU_WINDOWS", "LUDORA_TESTEMU_IGNORE_CLOSE", "LUDORA_TESTEMU_EXIT_AFTER_MS",
          "LUDORA_TESTEMU_CHILD", "LUDORA_TESTEMU_LOG", "LUDORA_TESTEMU_ON_TERM", "LUDORA_TESTEMU_IGNORE_TERM"})
        qunsetenv(name);
    // Whatever a test left running goes, by its recorded PIDs.
    if (auto log = ReadTestEmuLog(m_log, 0)) {
        // With waitMs 0 the log is read once, and only a log holding its end record gives PIDs.
        // The child is killed by its own PID, which reaches it even outside the emulator's group.
        if (log->childPid > 0)
            kill(log->childPid, SIGKILL);
        // A negative PID signals the whole process group whose id is the emulator's PID.
        if (log->pid > 0)
            kill(-log->pid, SIGKILL);
    }
    platform::ProcessActivation::Cancel();
    EmulatorProcess.TerminateGroup();
    EmulatorProcess.Release();
    EmulatorRunning = false;
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
    // Restored after the window is gone, so nothing the window does while closing runs in the
    // test's changed folder.
    if (!m_savedCwd.isEmpty())
        QDir::setCurrent(m_savedCwd);
    // Names that are not UTF-8 are beyond QTemporaryDir's clean-up.
    for (const QTemporaryDir* dir : {&m_work, &m_exeDir}) {
        if (dir->isValid())
            platform::RemoveFolderTree(dir->path());
    }
}

void FrontEndFixture::ShowFrontEnd(const std::function<void(TFrmMain&)>& beforeShow) {
    m_form = std::make_unique<TFrmMain>(m_exe);
    if (beforeShow)
        beforeShow(*m_form);
    m_form->showMaximized();
    // A failed ASSERT here returns only from ShowFrontEnd, so callers that must stop should check
    // HasFatalFailure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
}

bool FrontEndFixture::WithPicker(const std::function<void(TFrmGoodMerge&)>& body) {
    bool shown = false;
    // Queued before Enter is pressed, so the modal picker's event loop, entered inside keyClick
    // below, dispatches it. body then runs while the picker is up, and shown is set before
    // keyClick returns.
    QTimer::singleShot(0, [&] {
        QPointer<TFrmGoodMerge> picker;
        // Polls for up to 5000 ms, giving each modal TFrmGoodMerge 50 ms to be exposed.
        WaitFor(
            [&] {
                picker = qobject_cast<TFrmGoodMerge*>(QApplication::activeModalWidget());
                return picker && QTest::qWaitForWindowExposed(picker.data(), 50);
            },
            5000);
        if (!picker)
            return;
        shown = true;
        body(*picker);
        // The QPointer is null if body destroyed the picker, and Escape is sent only when it is
        // still showing.
        if (picker && picker->isVisible())
            QTest::keyClick(picker->lstbxRoms, Qt::Key_Escape);
    });
    QTest::keyClick(m_form->lstbxRoms, Qt::Key_Return);
    return shown;
}

std::optional<TestEmuLog> FrontEndFixture::WaitForEmulator() {
    return ReadTestEmuLog(m_log, 10000);
}

} // namespace ludora::test
