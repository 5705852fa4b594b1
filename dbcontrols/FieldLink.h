#pragma once

#include "dbcontrols/DataSource.h"
#include "shared/DataSet.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace ludora::dbcontrols {

// One control's tie to one field of a data source's dataset. The field is
// looked up by name each time, since it exists only while the dataset is open.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);

    void Bind(DataSource* source, const QString& fieldName);
    DataSource* Source() const { return m_source; }
    QString FieldName() const { return m_fieldName; }

    // nullptr while unbound or while the dataset is closed.
    DataSet* GetDataSet() const;
    Field* GetField() const;
    // Puts a browsing dataset into edit state so the field can be written.
    // Throws DbError.
    void Edit();

signals:
    // The value to show may have changed: another row, a new state, a write.
    void Changed();

private:
    void Connect();

    QPointer<DataSource> m_source;
    QPointer<DataSet> m_connected;
    QString m_fieldName;
};

} // namespace ludora::dbcontrols
