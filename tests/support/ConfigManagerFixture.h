#pragma once

#include "configmanager/uFrmMain.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ludora::test {

// The Config Manager's main window over a data.fdb in a folder of the
// test's own; the window closes and the folder goes at the test's end.
class ConfigManagerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the window and gives the next start an empty folder, so one
    // test may begin again with other rows.
    void NewFolder();

    // Creates the window over m_exe and shows it, beforeShow running in
    // between; returns once it is exposed and, when asked, active.
    config::TFrmMain& ShowConfigManager(bool active = true,
                                        const std::function<void(config::TFrmMain&)>& beforeShow = {});

    std::unique_ptr<QTemporaryDir> m_exeDir;
    QString m_exe; // the program's folder, with a final "/"
    QString m_db;  // its data.fdb
    std::unique_ptr<config::TFrmMain> m_form;
};

} // namespace ludora::test
