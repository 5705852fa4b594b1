/*
 * Reads and writes one column of the dataset's current row, going to DataSet for the column's
 * description, for the value and for the edit-state check that comes before every write. Text
 * written to a string column is cut to its length in characters, while text or numbers written to
 * an integer column are parsed and range-checked against its SQL type; text that fails goes to
 * ThrowNotAnInteger.
 */
#include "shared/Field.h"

#include "shared/DataSet.h"
#include "shared/DbError.h"
#include "shared/DbStatement.h"

#include <QRegularExpression>
#include <firebird/Interface.h>
#include <limits>

namespace ludora {

namespace {

// At most maxChars code points; a surrogate pair is never split.
QString CutToCharacters(const QString& text, int maxChars) {
    // Counts code points, not UTF-16 units: for "a😀b" with maxChars 2, i goes 0 → 1 for "a", then
    // 1 → 3 for the surrogate pair, and the loop stops with "a😀". A high surrogate with no low one
    // after it counts as one character.
    qsizetype i = 0;
    for (int count = 0; i < text.size() && count < maxChars; ++count)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(i);
}

// The smallest or largest value the column's SQL type holds: SQL_SHORT gives -32768..32767 and
// SQL_LONG the 32-bit range; every other type is given the full 64-bit range.
qint64 Limit(unsigned type, bool upper) {
    switch (type) {
    case SQL_SHORT:
        return upper ? std::numeric_limits<qint16>::max() : std::numeric_limits<qint16>::min();
    case SQL_LONG:
        return upper ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint32>::min();
    default:
        return upper ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
}

} // namespace

QString Field::FieldName() const {
    return m_dataSet.Column(m_index).name;
}

bool Field::IsNull() const {
    return !m_dataSet.Value(m_index).isValid();
}

QString Field::AsString() const {
    return DbValueText(m_dataSet.Value(m_index));
}

qint32 Field::AsInteger() const {
    const QVariant value = m_dataSet.Value(m_index);
    if (!value.isValid())
        return 0;
    // A value that is not text goes through toLongLong; only text is trimmed and parsed, so " 42 "
    // reads 42.
    if (value.typeId() != QMetaType::QString)
        return qint32(value.toLongLong());
    bool ok = false;
    const qint32 number = value.toString().trimmed().toInt(&ok);
    if (!ok)
        ThrowNotAnInteger(value.toString());
    return number;
}

void Field::SetAsString(const QString& value) {
    m_dataSet.RequireEditing();
    const DbColumn& column = m_dataSet.Column(m_index);
    if (column.IsString()) {
        m_dataSet.SetValue(m_index, CutToCharacters(value, column.CharLength()));
        return;
    }
    // Reached only for a column that is not a string column, where an empty text means NULL rather
    // than zero.
    if (value.isEmpty()) {
        m_dataSet.SetValue(m_index, QVariant());
        return;
    }
    // Only an optional sign followed by digits passes; anything else leaves ok false and throws
    // below.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 number = decimal.match(value).hasMatch() ? value.toLongLong(&ok) : 0;
    // A number outside the type's range is refused as well: "40000" for an SQL_SHORT column passes
    // the pattern but is above 32767. Text too long for 64 bits leaves ok false.
    if (!ok || number < Limit(column.type, false) || number > Limit(column.type, true))
        ThrowNotAnInteger(value);
    m_dataSet.SetValue(m_index, number);
}

void Field::SetAsInteger(qint32 value) {
    m_dataSet.RequireEditing();
    const DbColumn& column = m_dataSet.Column(m_index);
    // A value that does not fit SQL_SHORT goes through SetAsString so it is refused there: 40000
    // becomes -25536 as qint16, which differs, and "40000" then throws. A string column also goes
    // that way, so the number is stored as text and cut to the column's length.
    if (column.IsString() || (column.type == SQL_SHORT && value != qint16(value))) {
        SetAsString(QString::number(value));
        return;
    }
    // Stored as qint64, the same type SetAsString stores for integer columns.
    m_dataSet.SetValue(m_index, qint64(value));
}

void Field::Clear() {
    m_dataSet.RequireEditing();
    m_dataSet.SetValue(m_index, QVariant());
}

int Field::Size() const {
    return m_dataSet.Column(m_index).CharLength();
}

bool Field::IsString() const {
    return m_dataSet.Column(m_index).IsString();
}

} // namespace ludora
