/*
 * A list view over a TextListModel, in which every geometry method finds a row's place from its
 * number and one cached row height. RowHeight measures the last row's size hint once, and
 * doItemsLayout clears that cache. RowsBetween turns a pixel span of the contents into a half-open
 * range of rows, and visualRect, indexAt, setSelection, paintEvent and moveCursor all go through
 * it. The vertical scroll bar counts rows, so verticalOffset and scrollContentsBy multiply by the
 * row height. Keys go first to PlainListBoxKey; any key it leaves reaches the base view, which
 * calls moveCursor.
 */
#include "widgets/ListBox.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

namespace ludora::widgets {

// Rows of a TextList; a row's QString is made only when the view asks.
class TextListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const platform::TextList& Texts() const { return m_texts; }
    // The reset brackets the swap, so the view drops its selection, its current index and the
    // persistent m_hover before the old texts go.
    void Reset(platform::TextList texts) {
        beginResetModel();
        m_texts = std::move(texts);
        endResetModel();
    }

    // The list is flat: only the invisible root has rows.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the display and edit roles carry text. Any other role, or a row past the end, gives
        // an empty variant.
        if (!index.isValid() || index.row() >= m_texts.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_texts.at(index.row()).toString();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // ItemIsEditable is absent, which agrees with NoEditTriggers below.
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    platform::TextList m_texts;
};

// The model is a child of the view, so it is destroyed with it.
ListBox::ListBox(QWidget* parent) : QAbstractItemView(parent), m_model(new TextListModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-item scrolling matches updateGeometries, where one scroll step is one row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Opaque: its scroll bar coming or going then repaints no parent, whose
    // caption is costly to draw.
    setAutoFillBackground(true);
}

int ListBox::count() const {
    return static_cast<int>(m_model->Texts().size());
}

QString ListBox::Text(int row) const {
    // A row out of range gives an empty string rather than touching the list.
    return row >= 0 && row < count() ? m_model->Texts().at(row).toString() : QString();
}

const platform::TextList& ListBox::Texts() const {
    return m_model->Texts();
}

void ListBox::SetItems(platform::TextList items) {
    // The reset clears the selection. doItemsLayout then clears the cached row height, so the new
    // texts are measured again.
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
    // A row out of range makes an invalid index, which leaves no current entry.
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

void ListBox::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    // With no icon size set, decorations take the style's list-view icon size.
    if (!iconSize().isValid()) {
        const int size = style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, this);
        option->decorationSize = QSize(size, size);
    }
}

int ListBox::RowHeight() const {
    // m_rowHeight is mutable, so this const method can measure lazily. An empty list caches 0
    // until the next layout.
    if (m_rowHeight < 0) {
        m_rowHeight = 0;
        if (const int n = count(); n > 0) {
            // The last row stands for all: the longest names tend to sort late.
            const QModelIndex sample = m_model->index(n - 1);
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            if (QAbstractItemDelegate* delegate = itemDelegateForIndex(sample))
                m_rowHeight = std::max(0, delegate->sizeHint(option, sample).height());
        }
    }
    return m_rowHeight;
}

std::pair<int, int> ListBox::RowsBetween(int top, int bottom) const {
    const int h = RowHeight();
    const int n = count();
    // Both bounds are contents pixels, inclusive.
    if (h <= 0 || n == 0 || bottom < 0 || top >= n * h || bottom < top)
        return {0, 0};
    const int first = std::max(0, top) / h;
    const int last = std::min(bottom / h, n - 1);
    // With h 16 and 10 rows, top 20 and bottom 50 give first 1 and last 3, so the result is {1,
    // 4}. A negative top counts from row 0, and a bottom past the end stops at the last row.
    return {first, last + 1};
}

void ListBox::doItemsLayout() {
    // This is cleared before the base layout, which calls updateGeometries and so measures
    // RowHeight afresh.
    m_rowHeight = -1;
    QAbstractItemView::doItemsLayout();
}

int ListBox::verticalOffset() const {
    // A scroll value of 5 with 16-pixel rows puts the contents 80 pixels up.
    return verticalScrollBar()->value() * RowHeight();
}

QRect ListBox::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != m_model || index.row() >= count())
        return {};
    const int h = RowHeight();
    // Each row spans the whole viewport width, so indexAt's contains test only rejects points
    // beside the viewport.
    return QRect(0, index.row() * h - verticalOffset(), viewport()->width(), h);
}

QModelIndex ListBox::indexAt(const QPoint& point) const {
    // With point.y 10, offset 80 and h 16, y is 90, which meets row 5 alone.
    const int y = point.y() + verticalOffset();
    const auto [first, end] = RowsBetween(y, y);
    if (first == end)
        return {};
    const QModelIndex index = m_model->index(first);
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void ListBox::updateGeometries() {
    const int n = count();
    const int h = RowHeight();
    if (geometry().isEmpty() || n == 0 || h <= 0) {
        verticalScrollBar()->setRange(0, 0);
    } else {
        // One step per row; a page is the rows that fit whole (one more than
        // all of them when all fit, as list views count it).
        const int height = viewport()->height();
        // With h 16 in a 100-pixel viewport, 3 rows fill 48 pixels, so pageRows is 4 and the range
        // is 0 to 0. With 20 rows, pageRows is 6 and the range is 0 to 14, so the last value shows
        // rows 14 to 19.
        const int pageRows = n * h <= height ? n + 1 : height / h;
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setPageStep(pageRows);
        verticalScrollBar()->setRange(0, std::max(0, n - pageRows));
    }
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
    // The scroll bar comes or goes now, not on a later pass that would lay
    // out and paint the rows a second time.
    QEvent layout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &layout);
}

void ListBox::scrollContentsBy(int, int dy) {
    // The scroll bar counts rows; the viewport moves by pixels.
    QAbstractItemView::scrollContentsBy(0, dy * RowHeight());
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != m_model)
        return;
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    // A row already fully in view only needs repainting.
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    if (hint == EnsureVisible) {
        if (rect.top() < area.top())
            hint = PositionAtTop;
        else if (rect.bottom() > area.bottom())
            hint = PositionAtBottom;
    }
    const int row = index.row();
    const int h = RowHeight();
    // fit is the number of rows that fit whole, kept between 1 and row + 1 so PositionAtBottom
    // never asks for a negative value. With a 100-pixel area and h 16, fit is 6. For row 3 it is
    // capped at 4, so the bottom value is 3 - 4 + 1, which is 0.
    const int fit = h > 0 ? std::max(1, std::min(area.height() / h, row + 1)) : 1;
    switch (hint) {
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(row - fit + 1);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(row - fit / 2);
        break;
    default:
        break;
    }
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = count();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return n > 0 ? m_model->index(0) : QModelIndex();
    const int h = RowHeight();
    if (h <= 0)
        return m_model->index(0);
    const int c = current.row();
    const int contents = n * h;
    // Rows are met the way a list view meets them: a row-high probe moved
    // from the current row until it touches another row.
    int top = c * h;
    switch (action) {
    case MovePageUp:
        // The probe starts a viewport less two rows above the current row. With c 20, h 16 and a
        // 100-pixel viewport, top is 252. The first step makes it 236, which meets rows 14 and 15,
        // so PageUp lands on 15. The clamp keeps that first step at or below the top row.
        top = top - viewport()->height() + 2 * h;
        if (top < h)
            top = h;
        [[fallthrough]];
    case MovePrevious:
    case MoveUp:
        for (;;) {
            top -= h;
            int bottom = top + h - 1;
            // A probe wholly above the contents means the current row is the first, so it stays.
            if (bottom <= 0)
                return current;
            const auto [first, end] = RowsBetween(std::max(top, 0), bottom);
            // Of the rows met, the one nearest the current row.
            for (int row = end - 1; row >= first; --row) {
                if (row != c)
                    return m_model->index(row);
            }
        }
    case MovePageDown:
        // This mirrors PageUp: from row 0 with the same numbers, top is 68, the step makes it 84,
        // and the probe meets rows 5 and 6, so PageDown lands on 5.
        top = top + viewport()->height() - 2 * h;
        if (top + h - 1 > contents - h)
            top = contents - 2 * h + 1;
        [[fallthrough]];
    case MoveNext:
    case MoveDown:
        for (;;) {
            top += h;
            // A probe past the end means the current row is the last, so it stays.
            if (top >= contents)
                return current;
            const auto [first, end] = RowsBetween(top, std::min(top + h - 1, contents));
            for (int row = first; row < end; ++row) {
                if (row != c)
                    return m_model->index(row);
            }
        }
    case MoveHome:
        return m_model->index(0);
    case MoveEnd:
        // n is at least 1 here, because a valid current index exists.
        return m_model->index(n - 1);
    default:
        return current;
    }
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    if (PlainListBoxKey(event)) {
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

bool ListBox::PlainListBoxKey(QKeyEvent* event) {
    const int rows = count();
    const int current = currentRow();
    auto select = [this](int row) {
        setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        ScrollToRow(row);
    };
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        if (rows > 0)
            select(qBound(0, event->key() == Qt::Key_Left ? current - 1 : current + 1, rows - 1));
        return true;
    }
    const QString text = event->text();
    // Only unmodified printable characters, Shift allowed, are handled here. Arrows, Home, End and
    // the rest fall through to the base view.
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (int step = 1; step <= rows; ++step) {
        // The search starts after the current row and wraps round. With 5 rows and current 3, it
        // tries rows 4, 0, 1, 2 and 3. With no current row, it starts at 0.
        const int row = (current + step + rows) % rows;
        if (Texts().at(row).startsWith(text.at(0), Qt::CaseInsensitive)) {
            select(row);
            break;
        }
    }
    // true even without a match, so the base view's prefix search never runs on a typed character.
    return true;
}

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int offset = verticalOffset();
    const QRect area = rect.normalized();
    // The rect is in viewport coordinates; adding the offset moves it into contents pixels for
    // RowsBetween.
    const auto [first, end] = RowsBetween(area.top() + offset, area.bottom() + offset);
    QItemSelection selection;
    if (first < end)
        selection.select(m_model->index(first), m_model->index(end - 1));
    selectionModel()->select(selection, command);
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid())
            continue;
        // The first and last rows' rects joined cover the whole range, since rows are stacked
        // without gaps. The result is clipped to the viewport.
        const QRect rect = visualRect(m_model->index(range.top())).united(visualRect(m_model->index(range.bottom())));
        region += rect.intersected(area);
    }
    return region;
}

bool ListBox::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // m_hover is persistent, so a model reset invalidates it instead of leaving it on a stale
        // row.
        m_hover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void ListBox::paintEvent(QPaintEvent* event) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    if (state & QStyle::State_Enabled)
        option.palette.setCurrentColorGroup(QPalette::Normal);
    const QItemSelectionModel* selections = selectionModel();
    const QRect area = event->rect();
    const int offset = verticalOffset();
    // Only the rows that meet the damaged rect are painted.
    const auto [first, end] = RowsBetween(area.top() + offset, area.bottom() + offset);
    for (int row = first; row < end; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && current == index)
            option.state |= QStyle::State_HasFocus;
        if (index == m_hover)
            option.state |= QStyle::State_MouseOver;
        else
            option.state &= ~QStyle::State_MouseOver;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace ludora::widgets
