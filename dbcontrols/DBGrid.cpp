/*
 * DBGridModel hands the dataset's rows and the chosen columns to a read-only table view, and
 * DBGrid keeps the view's current cell and the dataset's current row in step. Dataset signals
 * drive three updates: DataChanged resets the whole model, CurrentChanged moves the cell, and
 * state or field edits repaint the current row. A cell move by the user calls MoveTo. m_following
 * marks cell moves the grid makes itself, so currentChanged does not send them back to the
 * dataset.
 */
#include "dbcontrols/DBGrid.h"

#include "dbcontrols/DataSource.h"
#include "shared/DataSet.h"
#include "shared/DbError.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace ludora::dbcontrols {

// Reads from the dataset on every request and keeps no copy of the rows, so any change to the set
// of rows needs a reset.
class DBGridModel : public QAbstractTableModel {
public:
    explicit DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

    void SetDataSet(DataSet* dataSet) {
        beginResetModel();
        m_dataSet = dataSet;
        endResetModel();
    }
    void SetColumns(const QList<DBGridColumn>& columns) {
        beginResetModel();
        m_columns = columns;
        endResetModel();
    }
    const QList<DBGridColumn>& Columns() const { return m_columns; }
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Repaints one row's cells and the whole vertical header, where the indicator may have moved;
    // a row of -1, as FollowCurrentRow passes, refreshes only the header.
    void RowChanged(int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, qMax(0, rowCount() - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // Without a dataset, or while it is closed, there are no rows: the grid shows only the
        // column titles.
        if (parent.isValid() || !m_dataSet || !m_dataSet->Active())
            return 0;
        return m_dataSet->RecordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !m_dataSet || !index.isValid())
            return {};
        const QString& name = m_columns[index.column()].fieldName;
        try {
            // The pending row shows what has been typed into it so far.
            const DataSetState state = m_dataSet->State();
            if (index.row() == m_dataSet->RecNo() && (state == DataSetState::Edit || state == DataSetState::Insert))
                return m_dataSet->FieldByName(name).AsString();
            return m_dataSet->StringAt(index.row(), name);
        } catch (const DbError&) {
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal) {
            if (role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
                return m_columns[section].title;
            return {};
        }
        if (role == Qt::DisplayRole)
            return QString();
        if (role == Qt::DecorationRole && m_dataSet && section == m_dataSet->RecNo())
            return Indicator();
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // Built once and shared: an 8 by 9 black triangle pointing right, on a transparent background.
    static QPixmap Indicator() {
        static const QPixmap pixmap = [] {
            QPixmap p(8, 9);
            p.fill(Qt::transparent);
            QPainter painter(&p);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            const QPointF points[] = {{1, 0}, {7, 4.5}, {1, 9}};
            painter.drawPolygon(points, 3);
            return p;
        }();
        return pixmap;
    }

    QPointer<DataSet> m_dataSet;
    QList<DBGridColumn> m_columns;
};

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), m_model(new DBGridModel(this)) {
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumWidth(14);
    verticalHeader()->setHighlightSections(false);
    // The headers are part of the grid for a double click too.
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, &DBGrid::DblClick);
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this, &DBGrid::DblClick);
}

DBGrid::~DBGrid() = default;

// Every connection to the previous dataset is dropped before the new one is bound, so a dataset
// that is no longer shown cannot reach the grid; a null source still reloads, to an empty grid.
void DBGrid::SetDataSource(DataSource* source) {
    m_source = source;
    DataSet* dataSet = source ? source->GetDataSet() : nullptr;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_model->SetDataSet(dataSet);
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::DataChanged, this, &DBGrid::Reload);
        connect(m_dataSet, &DataSet::CurrentChanged, this, &DBGrid::FollowCurrentRow);
        // State and field changes repaint only the current row, so typed values and the indicator
        // show without a full reset.
        connect(m_dataSet, &DataSet::StateChanged, this, [this] { m_model->RowChanged(m_dataSet->RecNo()); });
        connect(m_dataSet, &DataSet::FieldChanged, this, [this] { m_model->RowChanged(m_dataSet->RecNo()); });
    }
    Reload();
}

void DBGrid::SetColumns(const QList<DBGridColumn>& columns) {
    m_model->SetColumns(columns);
    FollowCurrentRow();
}

QList<DBGridColumn> DBGrid::Columns() const {
    return m_model->Columns();
}

void DBGrid::Reload() {
    const int column = qMax(0, currentIndex().column());
    // The reset moves the view's current index; the flag keeps currentChanged from treating that
    // as a user move.
    m_following = true;
    m_model->Reset();
    m_following = false;
    if (m_dataSet && m_dataSet->RecNo() >= 0 && m_model->columnCount() > 0) {
        m_following = true;
        setCurrentIndex(m_model->index(m_dataSet->RecNo(), qMin(column, m_model->columnCount() - 1)));
        m_following = false;
    }
}

void DBGrid::FollowCurrentRow() {
    if (!m_dataSet || m_model->columnCount() == 0)
        return;
    const int row = m_dataSet->RecNo();
    m_following = true;
    // A row outside the model, such as -1 for no current row, clears the cell cursor instead of
    // pointing at a missing row.
    if (row < 0 || row >= m_model->rowCount())
        setCurrentIndex({});
    else
        setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
    m_following = false;
    m_model->RowChanged(-1);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Only a user move to a different row moves the dataset. Moves made by Reload or
    // FollowCurrentRow, and moves within the current row, stop here.
    if (m_following || !m_dataSet || !current.isValid() || current.row() == m_dataSet->RecNo())
        return;
    m_dataSet->MoveTo(current.row());
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    emit DblClick();
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    const bool backtab =
        event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    if (tab || backtab) {
        const QModelIndex current = currentIndex();
        const int rows = m_model->rowCount();
        const int columns = m_model->columnCount();
        // With no current cell, or at the end, the focus leaves the grid: Tab from the
        // bottom-right cell goes to the next control, and Shift+Tab from the top-left cell goes to
        // the previous one.
        const bool atEnd = !current.isValid() ||
                           (tab && current.row() == rows - 1 && current.column() == columns - 1) ||
                           (backtab && current.row() == 0 && current.column() == 0);
        if (atEnd) {
            // The view's own version would feed the Tab back to us.
            QWidget::focusNextPrevChild(tab);
            return;
        }
        int row = current.row();
        int column = current.column() + (tab ? 1 : -1);
        // Stepping wraps between rows. In a 3-column grid, Tab from row 1, column 2 goes to row 2,
        // column 0, and Shift+Tab from there goes back.
        if (column >= columns) {
            column = 0;
            ++row;
        } else if (column < 0) {
            column = columns - 1;
            --row;
        }
        // m_following is false here, so a wrap onto another row also moves the dataset's current
        // row through currentChanged.
        setCurrentIndex(m_model->index(row, column));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace ludora::dbcontrols
