/*
 * Gives each Config Manager test a temporary program folder, with m_exe and m_db paths inside it,
 * and builds and shows the main window over that folder. TearDown closes and destroys the window.
 * NewFolder tears down first, so the window is gone before the previous folder is removed along
 * with its QTemporaryDir.
 */
#include "tests/support/ConfigManagerFixture.h"

#include <QTest>

namespace ludora::test {

void ConfigManagerFixture::SetUp() {
    NewFolder();
}

void ConfigManagerFixture::TearDown() {
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
}

void ConfigManagerFixture::NewFolder() {
    // The window is closed before the old QTemporaryDir is replaced, which deletes that folder
    // with the database the window was using.
    TearDown();
    m_exeDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_exeDir->isValid());
    m_exe = m_exeDir->path() + "/";
    m_db = m_exe + "data.fdb";
}

config::TFrmMain& ConfigManagerFixture::ShowConfigManager(bool active,
                                                          const std::function<void(config::TFrmMain&)>& beforeShow) {
    // Assigning m_form destroys any window made earlier in the same test.
    m_form = std::make_unique<config::TFrmMain>(m_exe);
    if (beforeShow)
        beforeShow(*m_form);
    m_form->show();
    if (active) {
        // The program takes the keyboard itself, as on a cabinet.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    } else {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    return *m_form;
}

} // namespace ludora::test
