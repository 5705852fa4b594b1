/*
 * Prepares SQL with named parameters on the connection's attachment and default transaction, and
 * runs it by packing values into and out of the client's message buffers. ParseParams rewrites
 * each :NAME marker to "?" and records the names. Describe turns the input and output metadata
 * into DbColumn records, whose offsets locate each value and its null indicator in a message. Run
 * encodes one Row into the input message, then either walks a cursor for a select or executes
 * once. It decodes each output message into a Row and reads blobs whole in the same transaction.
 */
#include "shared/DbStatement.h"

#include "shared/Database.h"
#include "shared/FbHandles.h"
#include "shared/FbStatus.h"
#include "shared/Transaction.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace ludora {

using namespace Firebird;

namespace {

constexpr unsigned CharSetUtf8 = 4;
constexpr unsigned CharSetUnicodeFss = 3;

// A marker starts with a letter or underscore, so ":1" or "::" is copied unchanged.
bool IsIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool IsIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Longest prefix of at most maxBytes that ends on a character boundary.
QByteArray CutUtf8(const QByteArray& bytes, int maxBytes) {
    if (bytes.size() <= maxBytes)
        return bytes;
    int end = maxBytes;
    // Steps back over UTF-8 continuation bytes at the cut so no character is split. For "aé" (61
    // C3 A9) and maxBytes 2, bytes[2] is A9, so end backs up to 1 and only "a" is kept.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

// A QString becomes UTF-8; any other value becomes the decimal text of its integer value.
QByteArray TextOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return QByteArray::number(value.toLongLong());
}

// A string must parse whole as an integer: "42" gives 42, while "4x" or "" throws through
// ThrowNotAnInteger.
qint64 IntegerOf(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return value.toLongLong();
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    if (!ok)
        ThrowNotAnInteger(value.toString());
    return number;
}

// Days since 17 November 1858, the engine's day zero.
QDate DecodeDate(ISC_DATE days) {
    // Day 0 is that date; day 1 is 18 November 1858.
    return QDate(1858, 11, 17).addDays(days);
}

// Ten-thousandths of a second since midnight.
QTime DecodeTime(ISC_TIME fraction) {
    // Dividing by 10 gives milliseconds, dropping the last digit: 360000000 becomes 36000000 ms,
    // which is 10:00:00.
    return QTime(0, 0).addMSecs(static_cast<int>(fraction / 10));
}

template <typename T> T Read(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> void Store(unsigned char* at, qint64 value, const DbColumn& column) {
    // Refuses a value the column's type cannot hold, such as 40000 for SQL_SHORT (qint16), instead
    // of letting it wrap.
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        throw DbError(QStringLiteral("Value %1 is out of range for %2").arg(value).arg(column.name).toStdString());
    const T narrowed = static_cast<T>(value);
    std::memcpy(at, &narrowed, sizeof narrowed);
}

void Encode(const DbColumn& column, const QVariant& value, unsigned char* message) {
    // The null indicator is written for every parameter: -1 for an invalid QVariant, whose value
    // bytes are then left untouched, and 0 otherwise.
    short null = value.isValid() ? 0 : -1;
    std::memcpy(message + column.nullOffset, &null, sizeof null);
    if (!value.isValid())
        return;
    unsigned char* at = message + column.offset;
    // Scaled integer columns are refused as parameters, although Decode reads them.
    if (column.IsInteger() && column.scale != 0)
        throw DbError(QStringLiteral("Scaled numbers are not supported (%1)").arg(column.name).toStdString());
    switch (column.type) {
    case SQL_VARYING: {
        // VARCHAR layout: a two-byte byte count, then the UTF-8 text cut to column.length bytes on
        // a character boundary.
        const QByteArray text = CutUtf8(TextOf(value), int(column.length));
        const quint16 length = quint16(text.size());
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, text.constData(), text.size());
        break;
    }
    case SQL_TEXT: {
        const QByteArray text = CutUtf8(TextOf(value), int(column.length));
        // Blanks fill the whole field first, so a shorter text ends up padded to column.length.
        std::memset(at, ' ', column.length);
        std::memcpy(at, text.constData(), text.size());
        break;
    }
    case SQL_SHORT:
        Store<qint16>(at, IntegerOf(value), column);
        break;
    case SQL_LONG:
        Store<qint32>(at, IntegerOf(value), column);
        break;
    case SQL_INT64:
        Store<qint64>(at, IntegerOf(value), column);
        break;
    default:
        throw DbError(
            QStringLiteral("Unsupported parameter type %1 (%2)").arg(column.type).arg(column.name).toStdString());
    }
}

// Reads the blob with the given id whole.
using BlobReader = std::function<QByteArray(const ISC_QUAD&)>;

QVariant Decode(const DbColumn& column, const unsigned char* message, const BlobReader& readBlob) {
    short null = 0;
    std::memcpy(&null, message + column.nullOffset, sizeof null);
    if (null)
        return {};
    const unsigned char* at = message + column.offset;
    // A column the programs do not use is still read, as what it holds.
    if (column.IsInteger() && column.scale != 0) {
        // With scale -3, a stored 5250 gives 5250 / 1000 = 5.25; a positive scale multiplies
        // instead.
        const double unscaled = column.type == SQL_SHORT  ? Read<qint16>(at)
                                : column.type == SQL_LONG ? Read<qint32>(at)
                                                          : double(Read<qint64>(at));
        // Dividing keeps 12.75 exact where multiplying by 0.01 would not.
        return column.scale < 0 ? unscaled / std::pow(10.0, -column.scale) : unscaled * std::pow(10.0, column.scale);
    }
    switch (column.type) {
    case SQL_FLOAT:
        return double(Read<float>(at));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Read<double>(at);
    case SQL_TYPE_DATE:
        return DecodeDate(Read<ISC_DATE>(at));
    case SQL_TYPE_TIME:
        return DecodeTime(Read<ISC_TIME>(at));
    case SQL_TIMESTAMP: {
        const auto stamp = Read<ISC_TIMESTAMP>(at);
        return QDateTime(DecodeDate(stamp.timestamp_date), DecodeTime(stamp.timestamp_time));
    }
    case SQL_BOOLEAN:
        return bool(*at);
    case SQL_BLOB: {
        // The message holds only the blob id; readBlob fetches the content. Text blobs become
        // QString, and every other subtype stays raw bytes.
        const QByteArray bytes = readBlob(Read<ISC_QUAD>(at));
        if (column.subType == isc_blob_text)
            return QString::fromUtf8(bytes);
        return bytes;
    }
    case SQL_VARYING: {
        quint16 length = 0;
        std::memcpy(&length, at, sizeof length);
        return QString::fromUtf8(reinterpret_cast<const char*>(at + sizeof length), length);
    }
    case SQL_TEXT: {
        // CHAR columns come padded with blanks.
        qsizetype length = column.length;
        // Strips every trailing blank, so stored text that ended in blanks loses them too.
        while (length > 0 && at[length - 1] == ' ')
            --length;
        return QString::fromUtf8(reinterpret_cast<const char*>(at), length);
    }
    case SQL_SHORT: {
        qint16 v;
        std::memcpy(&v, at, sizeof v);
        // Every integer width comes back as qint64.
        return qint64(v);
    }
    case SQL_LONG: {
        qint32 v;
        std::memcpy(&v, at, sizeof v);
        return qint64(v);
    }
    case SQL_INT64: {
        qint64 v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default:
        throw DbError(
            QStringLiteral("Unsupported column type %1 (%2)").arg(column.type).arg(column.name).toStdString());
    }
}

// Builds one DbColumn per message field, in field order, which is the order Encode and Decode use.
QVector<DbColumn> Describe(ThrowStatusWrapper* status, IMessageMetadata* metadata) {
    QVector<DbColumn> columns;
    const unsigned count = metadata->getCount(status);
    for (unsigned i = 0; i < count; ++i) {
        DbColumn column;
        column.name = QString::fromUtf8(metadata->getAlias(status, i));
        if (column.name.isEmpty())
            column.name = QString::fromUtf8(metadata->getField(status, i));
        // Clearing bit 0 drops the nullable flag, so a nullable column compares equal to its plain
        // SQL_* type.
        column.type = metadata->getType(status, i) & ~1u;
        column.subType = metadata->getSubType(status, i);
        column.length = metadata->getLength(status, i);
        column.scale = metadata->getScale(status, i);
        // Only the low byte is kept; that is the value CharSetUtf8 and CharSetUnicodeFss are
        // compared against.
        column.charSet = metadata->getCharSet(status, i) & 0xFF;
        column.offset = metadata->getOffset(status, i);
        column.nullOffset = metadata->getNullOffset(status, i);
        columns.append(column);
    }
    return columns;
}

} // namespace

QString DbValueText(const QVariant& value) {
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
        // Gives the shortest text that reads back as the same double, so 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return QString::number(value.toLongLong());
    }
}

void ThrowNotAnInteger(const QString& text) {
    throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

bool DbColumn::IsString() const {
    return type == SQL_VARYING || type == SQL_TEXT;
}

bool DbColumn::IsInteger() const {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Divides the byte length by the bytes per character of the column's set. A UTF8 column of 200
// bytes holds 50 characters; UNICODE_FSS uses 3 bytes, and any other set is counted as one byte
// per character.
int DbColumn::CharLength() const {
    if (!IsString())
        return 0;
    if (charSet == CharSetUtf8)
        return int(length / 4);
    if (charSet == CharSetUnicodeFss)
        return int(length / 3);
    return int(length);
}

struct DbStatement::Handles {
    FbRef<IStatement> statement;
    FbRef<IMessageMetadata> input;
    FbRef<IMessageMetadata> output;
    bool isSelect = false;
};

// Quoted text, quoted identifiers and comments are copied as they stand, so a colon inside them is
// no marker. For example, "ID = :id AND X = ':no'" becomes "ID = ? AND X = ':no'", with names
// ["ID"].
QString DbStatement::ParseParams(const QString& sql, QStringList* names) {
    QString result;
    result.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text or identifier; a doubled quote stays inside.
            qsizetype end = i + 1;
            // Skips each doubled quote, so 'it''s' ends only at its last quote.
            while (end < n) {
                if (sql[end] == c) {
                    if (end + 1 < n && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // An unclosed quote runs to the end of the text; otherwise end moves past the closing
            // quote.
            end = qMin(end + 1, n);
            result += sql.mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment stops before its newline, which the last branch then copies.
            qsizetype end = sql.indexOf(u'\n', i);
            end = end < 0 ? n : end;
            result += sql.mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            result += sql.mid(i, end - i);
            i = end;
        } else if (c == u':' && i + 1 < n && IsIdentifierStart(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && IsIdentifierPart(sql[end]))
                ++end;
            if (names)
                names->append(sql.mid(i + 1, end - i - 1).toUpper());
            result += u'?';
            i = end;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

DbStatement::DbStatement(Database& db, const QString& sql) : m_db(db), m_handles(std::make_unique<Handles>()) {
    if (!db.Connected())
        throw DbError("The database is not open");
    const QByteArray text = ParseParams(sql, &m_paramNames).toUtf8();
    ITransaction* transaction = FbHandles::Transaction(db.DefaultTransaction());
    FbStatus status;
    FbCall([&] {
        // Prepared in dialect 3 in the default transaction, with the metadata fetched at once.
        m_handles->statement.reset(FbHandles::Attachment(db)->prepare(status.Get(), transaction, unsigned(text.size()),
                                                                      text.constData(), 3,
                                                                      IStatement::PREPARE_PREFETCH_METADATA));
        m_handles->input.reset(m_handles->statement->getInputMetadata(status.Get()));
        m_handles->output.reset(m_handles->statement->getOutputMetadata(status.Get()));
        const unsigned type = m_handles->statement->getType(status.Get());
        // Only these two statement types read through a cursor; every other type executes once in
        // Run.
        m_handles->isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        m_inputs = Describe(status.Get(), m_handles->input.get());
        m_columns = Describe(status.Get(), m_handles->output.get());
    });
    // Each "?" already in the SQL gives the engine an input with no name, so the counts differ and
    // the statement is refused.
    if (m_inputs.size() != m_paramNames.size())
        throw DbError("Unnamed parameters (\"?\") are not supported");
}

DbStatement::~DbStatement() = default;

QVector<DbStatement::Row> DbStatement::Run(const Row& params, int maxRows) {
    if (params.size() != m_inputs.size())
        throw DbError("Wrong number of parameter values");
    FbStatus status;
    return FbCall([&] {
        IMessageMetadata* inputMeta = m_handles->input.get();
        IMessageMetadata* outputMeta = m_handles->output.get();
        // At least one byte, so data() points at storage even when a message has no fields.
        std::vector<unsigned char> input(qMax(1u, inputMeta->getMessageLength(status.Get())));
        for (qsizetype i = 0; i < m_inputs.size(); ++i)
            Encode(m_inputs[i], params[i], input.data());
        std::vector<unsigned char> output(qMax(1u, outputMeta->getMessageLength(status.Get())));
        ITransaction* transaction = FbHandles::Transaction(m_db.DefaultTransaction());
        const BlobReader readBlob = [&](const ISC_QUAD& id) {
            ISC_QUAD blobId = id;
            FbRef<IBlob> blob(FbHandles::Attachment(m_db)->openBlob(status.Get(), transaction, &blobId, 0, nullptr));
            QByteArray bytes;
            char segment[4096];
            for (;;) {
                unsigned length = 0;
                const int result = blob->getSegment(status.Get(), sizeof segment, segment, &length);
                // RESULT_SEGMENT hands back part of a segment longer than the buffer, and that
                // part is kept. Any other result, such as the end of the data, stops the loop.
                if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
                    break;
                bytes.append(segment, length);
            }
            blob->close(status.Get());
            // A successful close ends the interface, so the wrapper gives up its pointer.
            blob.release();
            return bytes;
        };
        auto decodeRow = [&] {
            Row row;
            row.reserve(m_columns.size());
            for (const DbColumn& column : m_columns)
                row.append(Decode(column, output.data(), readBlob));
            return row;
        };

        QVector<Row> rows;
        if (m_handles->isSelect) {
            FbRef<IResultSet> cursor(
                m_handles->statement->openCursor(status.Get(), transaction, inputMeta, input.data(), outputMeta, 0));
            // maxRows is tested before fetchNext, so no row past the limit is fetched. With
            // maxRows 0, the cursor is opened and closed without a fetch.
            while ((maxRows < 0 || rows.size() < maxRows) &&
                   cursor->fetchNext(status.Get(), output.data()) == IStatus::RESULT_OK)
                rows.append(decodeRow());
            cursor->close(status.Get());
            cursor.release();
        } else {
            // A statement that has output but no cursor yields exactly one row, which is skipped
            // when maxRows is 0.
            const bool hasOutput = !m_columns.isEmpty();
            m_handles->statement->execute(status.Get(), transaction, inputMeta, input.data(),
                                          hasOutput ? outputMeta : nullptr, hasOutput ? output.data() : nullptr);
            if (hasOutput && maxRows != 0)
                rows.append(decodeRow());
        }
        return rows;
    });
}

} // namespace ludora
