#pragma once

#include "shared/ConfigStatements.h"

#include <QString>
#include <QStringList>

namespace ludora {

class DataSet;
class Database;

// How a program uses the configuration tables: the front end only reads, the
// Config Manager, the database tool and the tests also write.
enum class ConfigAccess { ReadOnly, ReadWrite };

// The one place that gives the CONFIG and SYSTEMS datasets their statements
// (and SYSTEMS its ID generator); the datasets are not opened here.
void SetUpConfigDataSet(DataSet& dataSet, ConfigAccess access);
void SetUpSystemsDataSet(DataSet& dataSet, ConfigAccess access);

// Whether the login of db may change the configuration: false when the
// server refuses it the right (an account made to only read). Changes
// nothing. Throws DbError when the connection is gone.
bool MayChangeConfig(Database& db);

// The stored ROMEXTENSIONS text, entry by entry. Breaks are CR, LF and ";"
// (";" stands for a line feed), CR LF or CR ";" is one break; nothing is
// trimmed, so two breaks in a row give an empty entry, and a text without a
// final break keeps its last entry.
QStringList SplitExtensionList(const QString& text);
// The text stored for entries: each followed by CR ";".
QString JoinExtensionList(const QStringList& entries);

} // namespace ludora
