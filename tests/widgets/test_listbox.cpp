/*
 * Tests ListBox by running it beside a QListView in list mode over the same names, and requires
 * the two to agree after every key press, scroll and click. They must agree on the current row, on
 * the scroll bar's value, maximum, page step and visibility, and on the grabbed pixels, both
 * without and with keyboard focus. Show loads and sizes both widgets alike, and ExpectAlike
 * compares them; a spare line edit takes the focus when neither list should have it. A separate
 * test covers keys a list view lacks: Left and Right as steps, and typed characters that jump to
 * the next entry starting with them.
 */
#include "widgets/ListBox.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

using ludora::widgets::ListBox;

namespace {

// Long, zero-padded names such as "Game 00007 of a list, ...", so rows are wide and sort in index
// order.
QStringList Names(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QString("Game %1 of a list, a name of some length (U) [!].smc").arg(i, 5, 10, QChar('0')));
    return names;
}

// The list box beside a list view in list mode over the same names, set up
// alike: both must move, scroll and look the same.
class ListBoxTest : public ::testing::Test {
protected:
    // May be called again within one test with another count; both widgets get the same names, the
    // same 300 by 207 size and settings, and both start at row 0.
    void Show(int rows) {
        const QStringList names = Names(rows);
        m_model.setStringList(names);
        m_view.setModel(&m_model);
        m_view.setUniformItemSizes(true);
        for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&m_view), static_cast<QAbstractItemView*>(&m_box)}) {
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setAutoFillBackground(true);
            view->resize(300, 207);
            view->show();
        }
        m_box.SetItems(names);
        // The line edit is shown so that Focus can take the keyboard focus away from both lists.
        m_elsewhere.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_box));
        m_view.setCurrentIndex(m_model.index(0));
        m_box.setCurrentRow(0);
    }
    void ExpectAlike(const char* after) {
        SCOPED_TRACE(after);
        // Pending layout and scroll updates are processed first, so both widgets are compared in
        // their settled state.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_box.currentRow(), m_view.currentIndex().row());
        const QScrollBar* ours = m_box.verticalScrollBar();
        const QScrollBar* theirs = m_view.verticalScrollBar();
        EXPECT_EQ(ours->value(), theirs->value());
        EXPECT_EQ(ours->maximum(), theirs->maximum());
        EXPECT_EQ(ours->pageStep(), theirs->pageStep());
        EXPECT_EQ(ours->isVisible(), theirs->isVisible());
        // First compared with neither list focused, since a focused row is drawn differently.
        Focus(m_elsewhere);
        EXPECT_TRUE(m_box.grab().toImage() == m_view.grab().toImage()) << "the pixels differ";
        // With the keyboard focus: the focused row is drawn as such.
        Focus(m_view);
        // The view's focused image is taken before the box gets the focus, since only one widget
        // holds it at a time.
        const QImage focusedView = m_view.grab().toImage();
        Focus(m_box);
        EXPECT_TRUE(m_box.grab().toImage() == focusedView) << "the pixels differ with the focus";
    }
    static void Focus(QWidget& widget) {
        widget.activateWindow();
        widget.setFocus();
        // qWaitForWindowActive returns false if the window is not activated in time, which fails
        // the comparison at this step.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        QCoreApplication::processEvents();
    }
    void Press(Qt::Key key) {
        // The same key goes to both widgets, the view first; ExpectAlike then compares them.
        QTest::keyClick(&m_view, key);
        QTest::keyClick(&m_box, key);
    }

    QLineEdit m_elsewhere; // holds the focus when neither list should
    QStringListModel m_model;
    QListView m_view;
    ListBox m_box;
};

TEST_F(ListBoxTest, KeysMoveAndScrollAsAListView) {
    // 0 and 1 rows cover an empty list and a single entry; 100 rows overflow the widget height, so
    // paging and the scroll bar come into play.
    for (int rows : {0, 1, 5, 8, 9, 100}) {
        SCOPED_TRACE(rows);
        Show(rows);
        ExpectAlike("shown");
        // The sequence includes Down after End and Up after Home, so behaviour at both ends is
        // compared.
        const Qt::Key keys[] = {Qt::Key_Down,     Qt::Key_Down,   Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up,
                                Qt::Key_PageDown, Qt::Key_End,    Qt::Key_Down,     Qt::Key_PageUp,   Qt::Key_Up,
                                Qt::Key_PageUp,   Qt::Key_PageUp, Qt::Key_PageUp,   Qt::Key_Home,     Qt::Key_Up,
                                Qt::Key_PageDown};
        for (Qt::Key key : keys) {
            Press(key);
            ExpectAlike(qPrintable(QKeySequence(key).toString()));
        }
    }
}

TEST_F(ListBoxTest, ScrollingAndClicksMeetTheSameRows) {
    Show(100);
    // Each value is set on both scroll bars; whatever range each enforces, ExpectAlike requires
    // that they end on the same value.
    for (int value : {3, 71, 200, 0, 40}) {
        m_view.verticalScrollBar()->setValue(value);
        m_box.verticalScrollBar()->setValue(value);
        ExpectAlike("scrolled");
        // Clicks at the same points in each viewport must select the same row, or none in both.
        for (int y : {1, 30, 100, 206}) {
            QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, QPoint(40, y));
            QTest::mouseClick(m_box.viewport(), Qt::LeftButton, {}, QPoint(40, y));
            ExpectAlike("clicked");
        }
    }
    for (int row : {99, 50, 0, 80}) {
        // Rows 0 and 99 cannot be centred, so both widgets must clamp alike.
        m_view.scrollTo(m_model.index(row), QAbstractItemView::PositionAtCenter);
        m_box.scrollTo(m_box.model()->index(row, 0), QAbstractItemView::PositionAtCenter);
        m_view.setCurrentIndex(m_model.index(row));
        m_box.setCurrentRow(row);
        ExpectAlike("scrolled to a row");
    }
}

// Keys a list view lacks: Left and Right step as Up and Down do, and each
// character typed jumps to the next entry beginning with it.
TEST(ListBoxKeys, LeftRightStepAndACharacterJumpsToTheNextEntryBeginningWithIt) {
    // Starts with no items, so Right has nothing to step to and the current row stays -1.
    ListBox box;
    box.resize(300, 207);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Right);
    EXPECT_EQ(box.currentRow(), -1) << "nothing to step to";
    // Mixed case and a non-ASCII first letter test case-insensitive matching; two entries begin
    // with b, to test cycling between them.
    box.SetItems(QStringList{"alpha.smc", "Beta.smc", "bravo.smc", "delta.smc", "Ünder.smc"});
    box.setCurrentRow(0);
    struct Step {
        const char* name;
        Qt::Key key;
        QString text; // what the key types
        Qt::KeyboardModifiers modifiers;
        int row; // current and selected afterwards
    };
    const Step steps[] = {
        {"Left on the first", Qt::Key_Left, "", Qt::NoModifier, 0},
        {"Right", Qt::Key_Right, "", Qt::NoModifier, 1},
        {"Left", Qt::Key_Left, "", Qt::NoModifier, 0},
        {"b", Qt::Key_B, "b", Qt::NoModifier, 1},
        {"B again, case ignored", Qt::Key_B, "B", Qt::ShiftModifier, 2},
        {"b wraps round", Qt::Key_B, "b", Qt::NoModifier, 1},
        {"no entry with x", Qt::Key_X, "x", Qt::NoModifier, 1},
        {"d, not the prefix bd", Qt::Key_D, "d", Qt::NoModifier, 3},
        {"a non-ASCII letter", Qt::Key_Udiaeresis, "ü", Qt::NoModifier, 4},
        {"Right on the last", Qt::Key_Right, "", Qt::NoModifier, 4},
        {"a from the last wraps", Qt::Key_A, "a", Qt::NoModifier, 0},
        {"Ctrl+d is no search", Qt::Key_D, "d", Qt::ControlModifier, 0},
        {"Alt+d is no search", Qt::Key_D, "d", Qt::AltModifier, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A hand-built event carries explicit text and modifiers, so the search sees exactly each
        // step's character, including the ü, and its modifiers.
        QKeyEvent press(QEvent::KeyPress, s.key, s.modifiers, s.text);
        QCoreApplication::sendEvent(&box, &press);
        EXPECT_EQ(box.currentRow(), s.row);
        // Current and selected must agree: exactly the current row's text is selected after each
        // step.
        EXPECT_EQ(box.SelectedTexts(), QStringList{box.Text(s.row)});
    }
}

} // namespace

// Same runner as the other widget tests: a 1024 by 768 screen, with the QApplication living only
// while RUN_ALL_TESTS runs.
int main(int argc, char** argv) {
    return ludora::test::RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
