#pragma once

#include "dbcontrols/DataSource.h"
#include "shared/DataSet.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

namespace ludora::dbcontrols {

class DBGridModel;

struct DBGridColumn {
    QString fieldName;
    QString title;
};

// A read-only table of a dataset's rows. The focused row is the dataset's
// current row, both ways; a row indicator marks it. Tab and Shift+Tab step
// through the cells and leave the grid past its last or first cell.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    // Not owned; the grid follows the source's dataset: its rows and current row.
    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return m_source; }
    void SetColumns(const QList<DBGridColumn>& columns);
    QList<DBGridColumn> Columns() const;

signals:
    // A double click anywhere in the grid, rows or not.
    void DblClick();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Reload();
    void FollowCurrentRow();

    DBGridModel* m_model;
    QPointer<DataSource> m_source;
    QPointer<DataSet> m_dataSet;
    bool m_following = false;
};

} // namespace ludora::dbcontrols
