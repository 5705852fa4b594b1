#pragma once

#include <QListView>
#include <QStringList>

class QStringListModel;

namespace ludora::platform {

// A plain single-selection list box of texts. The texts live in one string
// list behind a light model and every row has the same height, so a list of
// 100,000 entries costs neither an object nor a layout pass per row.
class ListBox : public QListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int count() const;
    QString Text(int row) const;
    const QStringList& Items() const { return m_items; }
    // Replaces every entry; nothing is selected afterwards and the view
    // starts at the first entry.
    void SetItems(QStringList items);
    void clear() { SetItems({}); }

    int currentRow() const;
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect);
    // Texts of the selected entries (at most one).
    QStringList SelectedTexts() const;
    // First row holding exactly text, or -1.
    int FindRow(const QString& text) const;
    void ScrollToRow(int row);

private:
    QStringList m_items;
    QStringListModel* m_model;
};

} // namespace ludora::platform
