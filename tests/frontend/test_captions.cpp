// Every caption of the front end's windows is shown whole, for the font set
// and resolution the run was started with.
#include "tests/support/FrontEndFixture.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/uFrmGoodMerge.h"
#include "tests/support/ArchiveFiles.h"
#include "tests/support/TestMain.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace ludora;
using namespace ludora::test;

namespace {

using FrontEndCaptionsTest = FrontEndFixture;

// Joins the font family Qt actually resolved for the widget with its device pixel ratio, so a
// failure message names the font set and scaling that cut a caption.
std::string FontOf(const QWidget* w) {
    return QFontInfo(w->font()).family().toStdString() + ", device pixel ratio " +
           std::to_string(w->devicePixelRatioF());
}

TEST_F(FrontEndCaptionsTest, MainWindowAndPickerShowEveryCaptionWhole) {
    const QString src = m_work.path() + "/src/";
    ASSERT_TRUE(QDir().mkpath(src));
    MakeFiles(src, {"Delta Island (U) [!].smc", "Delta Island (E).smc"});
    // The archive holds both ROM files, which is why the picker below must list exactly two
    // entries.
    ASSERT_TRUE(SevenZipTool(src, {"a", "-bd", "-y", m_roms + "Delta Island.7z", "*"}));
    MakeDatabase(m_exe + "data.fdb", ConfigRow{},
                 {{"Super Nintendo Entertainment System", "*.smc", "/bin/true", m_work.path(), m_roms, 1}});
    ASSERT_NO_FATAL_FAILURE(ShowFrontEnd());
    // The captions are measured only once the main window is active, after it has been shown and
    // laid out.
    ASSERT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000));
    QStringList cut = CutCaptions(m_form.get());
    EXPECT_TRUE(cut.isEmpty()) << FontOf(m_form->GroupBox1) << ":\n" << cut.join('\n').toStdString();

    // Return on the systems list loads the games list for the one system in the database.
    QTest::keyClick(m_form->lkplstbxSystems, Qt::Key_Return);
    const int row = m_form->lstbxRoms->FindRow("Delta Island.7z");
    ASSERT_GE(row, 0);
    m_form->lstbxRoms->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    // WithPicker runs the check while the picker is open; a false result means the picker never
    // showed.
    EXPECT_TRUE(WithPicker([&](TFrmGoodMerge& picker) {
        EXPECT_EQ(picker.lstbxRoms->count(), 2);
        cut = CutCaptions(&picker);
        EXPECT_TRUE(cut.isEmpty()) << FontOf(picker.GroupBox1) << ":\n" << cut.join('\n').toStdString();
        // Escape closes the picker so that WithPicker can return.
        QTest::keyClick(picker.lstbxRoms, Qt::Key_Escape);
    })) << "the picker did not open";
}

} // namespace

int main(int argc, char** argv) {
    // The tests run on an Xvfb display of 1024x768, and the xcb platform forces Qt onto that X
    // display.
    return RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        app.SetTitle("Ludora");
        return RUN_ALL_TESTS();
    });
}
