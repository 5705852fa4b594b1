#pragma once

#include "platform/TextList.h"

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QStringList>

#include <utility>

namespace ludora::widgets {

class TextListModel;

// A plain single-selection list box of texts. The texts live packed in one
// buffer behind a light model and every row is as high as the last one says,
// so where a row is follows from its number: a list of 100,000 entries costs
// neither an object nor a layout pass per row. Keys, scrolling and painting
// are those of a list view in list mode, one row per scroll step, with the
// keys of a plain list box on top: Left and Right step like Up and Down, and
// a typed character goes to the next entry beginning with it rather than
// searching for a typed prefix.
class ListBox : public QAbstractItemView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int count() const;
    QString Text(int row) const;
    const platform::TextList& Texts() const;
    QStringList Items() const { return Texts().ToStringList(); }
    // Replaces every entry; nothing is selected afterwards and the view
    // starts at the first entry.
    void SetItems(platform::TextList items);
    void SetItems(const QStringList& items) { SetItems(platform::TextList(items)); }
    void clear() { SetItems(platform::TextList()); }

    int currentRow() const;
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect);
    // Texts of the selected entries (at most one).
    QStringList SelectedTexts() const;
    // First row holding exactly text, or -1.
    int FindRow(const QString& text) const;
    void ScrollToRow(int row);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    // Height of every row, from the last row's size hint; 0 when empty.
    int RowHeight() const;
    // Rows whose rects meet the contents' lines top to bottom, as a half-open range.
    std::pair<int, int> RowsBetween(int top, int bottom) const;
    // The plain list box's own keys; whether the key was used.
    bool PlainListBoxKey(QKeyEvent* event);

    TextListModel* m_model;
    mutable int m_rowHeight = -1; // -1: not measured since the last change
    QPersistentModelIndex m_hover;
};

} // namespace ludora::widgets
