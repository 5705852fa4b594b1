#pragma once

#include <QString>

namespace ludora {

class DataSet;

// One column of a dataset, reading and writing the current row. Owned by its
// dataset; stays valid until the dataset is destroyed or reopened over a
// different column list.
class Field {
public:
    Field(DataSet& dataSet, int index) : m_dataSet(dataSet), m_index(index) {}
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    QString FieldName() const;
    bool IsNull() const;
    // NULL reads as "", integers as decimal text.
    QString AsString() const;
    // NULL reads as 0; text that is no integer throws DbError.
    qint32 AsInteger() const;

    // The writers need edit or insert state (else DbError). Text is cut to the
    // column's length in characters; an integer column takes "" as NULL and
    // refuses anything but a decimal integer.
    void SetAsString(const QString& value);
    void SetAsInteger(qint32 value);
    void Clear();

    // Characters a string column holds; 0 for other columns.
    int Size() const;
    bool IsString() const;

    int Index() const { return m_index; }

private:
    DataSet& m_dataSet;
    int m_index;
};

} // namespace ludora
