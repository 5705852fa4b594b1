// The grid and navigator over a real data.fdb.
#include "tests/support/FormFixture.h"
#include "tests/support/XvfbServer.h"

#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBNavigator.h"
#include "dbcontrols/DataSource.h"
#include "shared/ConfigStatements.h"
#include "shared/DataSet.h"
#include "shared/Database.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace ludora;
using namespace ludora::dbcontrols;
using namespace ludora::test;

namespace {

// The field names and titles handed to the grid, in column order; the first test compares each
// header with the title at the same index here.
const QList<DBGridColumn> FiveColumns = {{"DISPLAYNAME", "Display Name:"},
                                         {"COMMANDLINE", "Emulator Command Line:"},
                                         {"WORKINGDIR", "Emulator Working Dir:"},
                                         {"ROMEXTENSIONS", "ROMs Extensions:"},
                                         {"ROMFOLDER", "ROMs Folder:"}};

// Each test builds its own database file, dataset and form, with a grid, a navigator and one more
// focusable widget, all wired to a single data source.
class DBGridTest : public ::testing::Test {
protected:
    // Writes a new database file with the given systems and a default config row, opens it through
    // a Database and a DataSet, then builds and shows the form. The counter in the file name lets
    // one test call Open again after TearDown without touching the previous file.
    void Open(const QList<SystemRow>& rows) {
        ASSERT_TRUE(m_dir.isValid());
        const QString path = m_dir.filePath(QString("data%1.fdb").arg(m_files++));
        MakeDatabase(path, ConfigRow{}, rows);
        m_db = std::make_unique<Database>();
        m_db->SetDatabaseName(path);
        m_db->Open();
        // The dataset is built on *m_db, so it must not outlive it; TearDown keeps that order.
        m_systems = std::make_unique<DataSet>(*m_db);
        m_systems->SetSelectSql(DtsSystemsSelect);
        m_systems->Open();
        m_form = std::make_unique<QWidget>();
        // The grid, navigator, extra widget and data source are all parented to the form, so
        // resetting m_form deletes them; the raw pointers below own nothing.
        m_grid = new DBGrid(m_form.get());
        m_grid->setGeometry(8, 8, 545, 249);
        m_navigator = new DBNavigator(m_form.get());
        m_navigator->setGeometry(9, 261, 544, 25);
        // A strong-focus widget placed after the navigator, so the focus chain goes on past the
        // navigator.
        m_after = new QWidget(m_form.get());
        m_after->setFocusPolicy(Qt::StrongFocus);
        m_after->setGeometry(8, 296, 20, 20);
        m_source = new DataSource(m_systems.get(), m_form.get());
        // The grid gets its source before its columns, and the navigator shares the same source,
        // so both views follow one dataset cursor.
        m_grid->SetDataSource(m_source);
        m_grid->SetColumns(FiveColumns);
        m_navigator->SetDataSource(m_source);
        m_form->resize(570, 330);
        m_form->show();
        // Clicks and key presses below need the window mapped, with real geometry for visualRect.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // Deletes the form (views and data source) first, then the dataset, then the database it
    // reads. The double-click test also calls this at the end of each round so the next Open
    // starts clean.
    void TearDown() override {
        m_form.reset();
        m_systems.reset();
        m_db.reset();
    }
    // Reads the text the grid's model shows at a cell, whatever the dataset's current record is.
    QString Cell(int row, int column) const { return m_grid->model()->index(row, column).data().toString(); }
    // The current record's display name, used to tell where the dataset cursor is.
    QString CurrentName() const { return m_systems->FieldByName("DISPLAYNAME").AsString(); }

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<DataSet> m_systems;
    std::unique_ptr<QWidget> m_form;
    DataSource* m_source = nullptr;
    DBGrid* m_grid = nullptr;
    DBNavigator* m_navigator = nullptr;
    QWidget* m_after = nullptr;
};

// Stored in the order Zeta, Alpha, Mid; the tests expect them back as Alpha, Mid, Zeta. Mid has an
// empty extension list.
const QList<SystemRow> ThreeRows = {
    {"Zeta", "*.z\r;", "/bin/zeta", "/work/z/", "/roms/z/"},
    {"Alpha", "*.a\r;*.b\r;", "/bin/alpha -f", "/work/a/", "/roms/a/"},
    {"Mid", "", "/bin/mid", "/work/m/", "/roms/m/"},
};

TEST_F(DBGridTest, ShowsTitledColumnsByDisplayNameWithStoredTexts) {
    Open(ThreeRows);
    QAbstractItemModel* model = m_grid->model();
    ASSERT_EQ(model->columnCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), FiveColumns[i].title);
    // Rows come back in display-name order, not insertion order: Alpha, Mid, Zeta.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), "Alpha");
    EXPECT_EQ(Cell(1, 0), "Mid");
    EXPECT_EQ(Cell(2, 0), "Zeta");
    EXPECT_EQ(Cell(0, 1), "/bin/alpha -f");
    EXPECT_EQ(Cell(0, 2), "/work/a/");
    // The extension text keeps its carriage returns and semicolons; the grid does not split or
    // clean it.
    EXPECT_EQ(Cell(0, 3), "*.a\r;*.b\r;") << "extension list shown as stored";
    EXPECT_EQ(Cell(0, 4), "/roms/a/");
    // The grid is read-only: no trigger starts an edit.
    EXPECT_EQ(m_grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(DBGridTest, CurrentRowFollowsGridAndNavigatorBothWays) {
    Open(ThreeRows);
    EXPECT_EQ(m_grid->currentIndex().row(), 0);
    // On open the cursor is on the first row, so First is disabled and Next is not.
    EXPECT_FALSE(m_navigator->ButtonOf(DBNavigator::First)->isEnabled()) << "at the first row";
    EXPECT_TRUE(m_navigator->ButtonOf(DBNavigator::Next)->isEnabled());

    // A click on a row moves the dataset.
    const QRect cell = m_grid->visualRect(m_grid->model()->index(2, 1));
    // Row 2 in the sorted grid is Zeta, so the click moves the dataset cursor there.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(CurrentName(), "Zeta");

    // The navigator moves the dataset, and the grid follows.
    struct Step {
        DBNavigator::Button button;
        QString name;
        bool firstEnabled, lastEnabled;
    };
    // At Alpha after one Prior, First is still expected enabled; only the further Prior, which
    // cannot move, leaves the name unchanged and disables First.
    const Step steps[] = {
        {DBNavigator::First, "Alpha", false, true}, {DBNavigator::Next, "Mid", true, true},
        {DBNavigator::Last, "Zeta", true, false},   {DBNavigator::Prior, "Mid", true, true},
        {DBNavigator::Prior, "Alpha", true, true},  {DBNavigator::Prior, "Alpha", false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        m_navigator->ButtonOf(step.button)->click();
        EXPECT_EQ(CurrentName(), step.name);
        // The grid's row and RecNo are compared directly, so RecNo counts from zero here.
        EXPECT_EQ(m_grid->currentIndex().row(), m_systems->RecNo());
        EXPECT_EQ(m_navigator->ButtonOf(DBNavigator::First)->isEnabled(), step.firstEnabled);
        EXPECT_EQ(m_navigator->ButtonOf(DBNavigator::Last)->isEnabled(), step.lastEnabled);
    }
}

TEST_F(DBGridTest, TabStepsThroughColumnsThenLeavesTheGrid) {
    // A single row, so Tab can only move across the columns of that row.
    Open({ThreeRows[0]});
    m_grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_grid->hasFocus(); }, 2000));
    // Each Tab moves one column right, from 0 through 4.
    for (int column = 1; column < 5; ++column) {
        QTest::keyClick(m_grid, Qt::Key_Tab);
        EXPECT_EQ(m_grid->currentIndex().column(), column);
    }
    // A fifth Tab on the last column hands focus on to the navigator, the next control.
    QTest::keyClick(m_grid, Qt::Key_Tab);
    EXPECT_FALSE(m_grid->hasFocus()) << "Tab past the last cell goes to the next control";
    EXPECT_TRUE(m_navigator->hasFocus());
}

TEST_F(DBGridTest, DoubleClickAnywhereIsReportedAlsoWithoutRows) {
    // One round with three rows and one with none; each round ends with TearDown, and the next
    // Open uses a new file.
    for (const QList<SystemRow>& rows : {ThreeRows, QList<SystemRow>{}}) {
        SCOPED_TRACE(rows.size());
        Open(rows);
        QSignalSpy spy(m_grid, &DBGrid::DblClick);
        // On a row and on the empty space below the rows.
        if (!rows.isEmpty())
            QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {},
                               m_grid->visualRect(m_grid->model()->index(1, 0)).center());
        QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, QPoint(20, m_grid->viewport()->height() - 5));
        // Three rows give two reports (on a row and below the rows); no rows give only the one
        // below.
        EXPECT_EQ(spy.count(), rows.isEmpty() ? 1 : 2);
        if (rows.isEmpty()) {
            // With no rows the navigator cannot move forward.
            EXPECT_FALSE(m_navigator->ButtonOf(DBNavigator::Next)->isEnabled());
        }
        TearDown();
    }
}

TEST_F(DBGridTest, RowsFollowInsertPostAndDelete) {
    Open(ThreeRows);
    // The pending insert shows in the grid at once, before any post.
    m_systems->Insert();
    m_systems->FieldByName("DISPLAYNAME").SetAsString("New");
    EXPECT_EQ(m_grid->model()->rowCount(), 4);
    EXPECT_EQ(Cell(m_systems->RecNo(), 0), "New") << "the pending row shows what is typed";
    // Cancel removes the pending row again, back to three.
    m_systems->Cancel();
    EXPECT_EQ(m_grid->model()->rowCount(), 3);

    // Row 1 is Mid; Delete needs the delete SQL set first, and afterwards Zeta moves up to row 1.
    m_systems->MoveTo(1);
    m_systems->SetDeleteSql(DtsSystemsDelete);
    m_systems->Delete();
    EXPECT_EQ(m_grid->model()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), "Zeta");
    EXPECT_EQ(m_grid->currentIndex().row(), m_systems->RecNo());
}

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsureRuntimeDir();
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a QApplication, created after InitGoogleTest has taken its own flags out of
    // argv.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
