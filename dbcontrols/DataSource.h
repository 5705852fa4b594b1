#pragma once

#include "shared/DataSet.h"

#include <QObject>
#include <QPointer>

namespace ludora::dbcontrols {

// What data-aware controls are bound to: it names the dataset they show and
// write, so a form can hand one dataset to many controls.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(DataSet* dataSet = nullptr, QObject* parent = nullptr);

    // Not owned.
    DataSet* GetDataSet() const { return m_dataSet; }

private:
    QPointer<DataSet> m_dataSet;
};

} // namespace ludora::dbcontrols
