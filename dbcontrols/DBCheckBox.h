#pragma once

#include <QCheckBox>

namespace ludora::dbcontrols {

class DataSource;
class FieldLink;

// A check box of a field of the current row: checked for the checked value,
// unchecked for the unchecked one, indeterminate for NULL and anything else.
// A click writes the other value at once; a click on the indeterminate box
// checks it.
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);

    void SetDataSource(DataSource* source, const QString& fieldName);
    QString DataField() const;

    void SetValueChecked(const QString& value) { m_valueChecked = value; }
    void SetValueUnchecked(const QString& value) { m_valueUnchecked = value; }

protected:
    void nextCheckState() override;

private:
    void ShowField();

    FieldLink* m_link;
    QString m_valueChecked = QStringLiteral("1");
    QString m_valueUnchecked = QStringLiteral("0");
};

} // namespace ludora::dbcontrols
