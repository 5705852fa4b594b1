#pragma once

#include "TextList.h"

#include <QListView>
#include <QStringList>

namespace ludora::platform {

class TextListModel;

// A plain single-selection list box of texts. The texts live packed in one
// buffer behind a light model and every row has the same height, so a list
// of 100,000 entries costs no object per row. The view still notes a position
// per row when it lays out (about 50 ns a row here).
class ListBox : public QListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int count() const;
    QString Text(int row) const;
    const TextList& Texts() const;
    QStringList Items() const { return Texts().ToStringList(); }
    // Replaces every entry; nothing is selected afterwards and the view
    // starts at the first entry.
    void SetItems(TextList items);
    void SetItems(const QStringList& items) { SetItems(TextList(items)); }
    void clear() { SetItems(TextList()); }

    int currentRow() const;
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect);
    // Texts of the selected entries (at most one).
    QStringList SelectedTexts() const;
    // First row holding exactly text, or -1.
    int FindRow(const QString& text) const;
    void ScrollToRow(int row);

private:
    TextListModel* m_model;
};

} // namespace ludora::platform
