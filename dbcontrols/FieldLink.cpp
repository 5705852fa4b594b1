/*
 * Binds a control to a named field of a data source's dataset. Connect forwards the dataset's
 * data, row and state signals, and its writes to this field, as Changed. GetField resolves the
 * name again on each call.
 */
#include "dbcontrols/FieldLink.h"

#include "dbcontrols/DataSource.h"
#include "shared/DataSet.h"

namespace ludora::dbcontrols {

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

void FieldLink::Bind(DataSource* source, const QString& fieldName) {
    m_source = source;
    m_fieldName = fieldName;
    Connect();
    // Changed fires even when no dataset is connected, so the control refreshes for the new
    // binding.
    emit Changed();
}

void FieldLink::Connect() {
    // Dropping the old dataset's connections keeps a rebind from firing Changed for two datasets
    // or firing it twice.
    if (m_connected)
        disconnect(m_connected, nullptr, this, nullptr);
    m_connected = m_source ? m_source->GetDataSet() : nullptr;
    if (!m_connected)
        return;
    connect(m_connected, &DataSet::DataChanged, this, &FieldLink::Changed);
    connect(m_connected, &DataSet::CurrentChanged, this, &FieldLink::Changed);
    connect(m_connected, &DataSet::StateChanged, this, &FieldLink::Changed);
    connect(m_connected, &DataSet::FieldChanged, this, [this](Field* field) {
        if (field == GetField())
            emit Changed();
    });
}

DataSet* FieldLink::GetDataSet() const {
    return m_source ? m_source->GetDataSet() : nullptr;
}

Field* FieldLink::GetField() const {
    DataSet* dataSet = GetDataSet();
    if (!dataSet || !dataSet->Active())
        return nullptr;
    return dataSet->FindField(m_fieldName);
}

void FieldLink::Edit() {
    // Only a browsing dataset is put into edit; in any other state nothing is done.
    if (DataSet* dataSet = GetDataSet(); dataSet && dataSet->State() == DataSetState::Browse)
        dataSet->Edit();
}

} // namespace ludora::dbcontrols
