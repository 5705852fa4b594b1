/*
 * Holds the dataset through a QPointer, which turns null once the dataset is destroyed.
 */
#include "dbcontrols/DataSource.h"

#include "shared/DataSet.h"

namespace ludora::dbcontrols {

DataSource::DataSource(DataSet* dataSet, QObject* parent) : QObject(parent), m_dataSet(dataSet) {}

} // namespace ludora::dbcontrols
