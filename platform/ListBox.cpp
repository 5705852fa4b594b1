#include "ListBox.h"

#include <QAbstractListModel>

namespace ludora::platform {

// Rows of a TextList; a row's QString is made only when the view asks.
class TextListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const TextList& Texts() const { return m_texts; }
    void Reset(TextList texts) {
        beginResetModel();
        m_texts = std::move(texts);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_texts.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_texts.at(index.row()).toString();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    TextList m_texts;
};

ListBox::ListBox(QWidget* parent) : QListView(parent), m_model(new TextListModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Opaque: its scroll bar coming or going then repaints no parent, whose
    // caption is costly to draw.
    setAutoFillBackground(true);
}

int ListBox::count() const {
    return static_cast<int>(m_model->Texts().size());
}

QString ListBox::Text(int row) const {
    return row >= 0 && row < count() ? m_model->Texts().at(row).toString() : QString();
}

const TextList& ListBox::Texts() const {
    return m_model->Texts();
}

void ListBox::SetItems(TextList items) {
    m_model->Reset(std::move(items));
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
    return static_cast<int>(m_model->Texts().IndexOf(text));
}

void ListBox::ScrollToRow(int row) {
    scrollTo(m_model->index(row));
}

} // namespace ludora::platform
