#include "ListBox.h"

#include <QStringListModel>

namespace ludora::platform {

ListBox::ListBox(QWidget* parent) : QListView(parent), m_model(new QStringListModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

int ListBox::count() const {
    return static_cast<int>(m_items.size());
}

QString ListBox::Text(int row) const {
    return row >= 0 && row < m_items.size() ? m_items.at(row) : QString();
}

void ListBox::SetItems(QStringList items) {
    m_items = std::move(items);
    // Shares the list's data: the model holds no copy of its own.
    m_model->setStringList(m_items);
    // Laid out now rather than on the view's own later pass, after which the
    // rows would be painted a second time.
    doItemsLayout();
    scrollToTop();
}

int ListBox::currentRow() const {
    return currentIndex().row();
}

void ListBox::setCurrentRow(int row, QItemSelectionModel::SelectionFlags command) {
    selectionModel()->setCurrentIndex(m_model->index(row), command);
}

QStringList ListBox::SelectedTexts() const {
    QStringList texts;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        texts.append(Text(index.row()));
    return texts;
}

int ListBox::FindRow(const QString& text) const {
    return static_cast<int>(m_items.indexOf(text));
}

void ListBox::ScrollToRow(int row) {
    scrollTo(m_model->index(row));
}

} // namespace ludora::platform
