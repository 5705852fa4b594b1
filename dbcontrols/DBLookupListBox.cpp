/*
 * Lists one field of every dataset row, with the highlighted entry following the dataset's current
 * row. Arrow and paging keys, typed prefixes and left clicks all end in SelectRow, which moves the
 * dataset, stores the key value and emits RecordMoved and then Click. The list widget's own
 * selection handling is bypassed. DataChanged refills the list, and CurrentChanged re-highlights
 * the row only once a key value exists.
 */
#include "dbcontrols/DBLookupListBox.h"

#include "shared/DataSet.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace ludora::dbcontrols {

DBLookupListBox::DBLookupListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // The highlight must stay visible while another list has the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void DBLookupListBox::SetDataSet(DataSet* dataSet, const QString& listField) {
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_listField = listField;
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::DataChanged, this, &DBLookupListBox::Reload);
        connect(m_dataSet, &DataSet::CurrentChanged, this, &DBLookupListBox::FollowCurrentRow);
    }
    Reload();
}

void DBLookupListBox::Reload() {
    clear();
    if (!m_dataSet || !m_dataSet->Active())
        return;
    const int count = m_dataSet->RecordCount();
    QStringList texts;
    texts.reserve(count);
    // Adds one item per row, in row order, so an item's index is its row number; FollowCurrentRow
    // and SelectRow rely on that.
    for (int row = 0; row < count; ++row)
        texts.append(m_dataSet->StringAt(row, m_listField));
    addItems(texts);
    if (!m_keyValue.isEmpty())
        FollowCurrentRow();
}

void DBLookupListBox::FollowCurrentRow() {
    // A null key means no row has been chosen yet, so the list shows no highlight however the
    // dataset moves.
    if (!m_dataSet || m_keyValue.isNull())
        return;
    const int row = m_dataSet->RecNo();
    if (row >= 0 && row < count())
        setCurrentRow(row);
}

void DBLookupListBox::SetKeyValueFromCurrentRow() {
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty()) {
        // The key becomes empty but not null, so FollowCurrentRow now tracks the dataset, while
        // Reload still skips it.
        m_keyValue = QString("");
        clearSelection();
        return;
    }
    const int row = m_dataSet->RecNo();
    m_keyValue = m_dataSet->StringAt(row, m_listField);
    setCurrentRow(row);
}

int DBLookupListBox::VisibleRows() const {
    const int rowHeight = count() > 0 ? sizeHintForRow(0) : fontMetrics().height();
    if (rowHeight <= 0)
        return 1;
    return qMax(1, viewport()->height() / rowHeight);
}

void DBLookupListBox::SelectRow(int row) {
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return;
    // Out-of-range rows are clamped: Up on row 0 asks for -1 and stays at 0.
    row = qBound(0, row, m_dataSet->RecordCount() - 1);
    m_dataSet->MoveTo(row);
    m_keyValue = m_dataSet->StringAt(row, m_listField);
    emit RecordMoved();
    setCurrentRow(row);
    scrollToItem(item(row));
    emit Click();
}

bool DBLookupListBox::TypeCharacter(const QString& text) {
    // A pause longer than m_typedTextTimeoutMs starts a new search.
    if (!m_lastTyped.isValid() || m_lastTyped.elapsed() > m_typedTextTimeoutMs)
        m_typed.clear();
    m_lastTyped.start();
    // A character that is past the limit or matches no row is not kept, so
    // the text typed so far still leads somewhere.
    if (m_typed.size() >= TypedTextMaxLength || !m_dataSet || !m_dataSet->Active())
        return false;
    // The match is a case-insensitive prefix of the text typed so far, and the first matching row
    // wins: "s" then "n" within the timeout looks for the first row starting with "sn".
    const QString typed = m_typed + text.left(TypedTextMaxLength - m_typed.size());
    const int rows = m_dataSet->RecordCount();
    for (int row = 0; row < rows; ++row) {
        if (m_dataSet->StringAt(row, m_listField).startsWith(typed, Qt::CaseInsensitive)) {
            m_typed = typed;
            SelectRow(row);
            return true;
        }
    }
    return false;
}

void DBLookupListBox::keyPressEvent(QKeyEvent* event) {
    // OnKeyDown sees the key first; if it accepts the key, the list does nothing more.
    event->setAccepted(false);
    if (OnKeyDown)
        OnKeyDown(event);
    if (event->isAccepted())
        return;
    event->accept();
    const int current = currentRow() < 0 ? 0 : currentRow();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        SelectRow(current - 1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        SelectRow(current + 1);
        return;
    case Qt::Key_PageUp:
        // Measuring a row lays out text: only paging needs it.
        SelectRow(current - (VisibleRows() - 1));
        return;
    case Qt::Key_PageDown:
        SelectRow(current + (VisibleRows() - 1));
        return;
    case Qt::Key_Home:
        SelectRow(0);
        return;
    case Qt::Key_End:
        SelectRow(count() - 1);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
        m_typed.clear();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        TypeCharacter(text);
        return;
    }
    // Keys left unhandled are ignored, so they pass on to the parent.
    event->ignore();
}

void DBLookupListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        SelectRow(index.row());
    event->accept();
}

void DBLookupListBox::mouseMoveEvent(QMouseEvent* event) {
    // Dragging must not move the highlight behind the dataset's back.
    event->accept();
}

void DBLookupListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects exactly as a single left press does.
    mousePressEvent(event);
}

} // namespace ludora::dbcontrols
