/*
 * Shows a field of the bound row as a three-state check box and writes the opposite value on each
 * click. The FieldLink's Changed signal drives ShowField, so the box always redraws from the field
 * rather than from its own click state.
 */
#include "dbcontrols/DBCheckBox.h"

#include "dbcontrols/FieldLink.h"
#include "shared/DataSet.h"

namespace ludora::dbcontrols {

DBCheckBox::DBCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent), m_link(new FieldLink(this)) {
    setTristate(true);
    connect(m_link, &FieldLink::Changed, this, &DBCheckBox::ShowField);
    ShowField();
}

void DBCheckBox::SetDataSource(DataSource* source, const QString& fieldName) {
    m_link->Bind(source, fieldName);
}

QString DBCheckBox::DataField() const {
    return m_link->FieldName();
}

void DBCheckBox::ShowField() {
    const Field* field = m_link->GetField();
    const QString value = field && !field->IsNull() ? field->AsString() : QString();
    if (field && !field->IsNull() && value == m_valueChecked)
        setCheckState(Qt::Checked);
    else if (field && !field->IsNull() && value == m_valueUnchecked)
        setCheckState(Qt::Unchecked);
    else
        setCheckState(Qt::PartiallyChecked);
}

void DBCheckBox::nextCheckState() {
    Field* field = m_link->GetField();
    if (!field)
        return;
    m_link->Edit();
    // A checked box writes the unchecked value; an unchecked or indeterminate one writes the
    // checked value, so a NULL field becomes "1" by default.
    field->SetAsString(checkState() == Qt::Checked ? m_valueUnchecked : m_valueChecked);
    // The field may not have changed (same value written): show it anyway.
    ShowField();
}

} // namespace ludora::dbcontrols
