#pragma once

#include <QString>

namespace ludora {

// Makes a new configuration database: tables SYSTEMS and CONFIG (empty),
// generator GEN_SYSTEMS, UTF8 throughout. name is a local path or a server's
// database name ("host/port:/path/data.fdb"). Refuses an existing database; a
// half-made one is dropped again. Throws DbError.
void CreateConfigDatabase(const QString& name);

// Removes a database this program made, local or on a server. Throws DbError.
void DropConfigDatabase(const QString& name);

} // namespace ludora
