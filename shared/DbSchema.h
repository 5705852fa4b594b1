#pragma once

#include <QString>

namespace ludora {

// Makes a new configuration file: tables SYSTEMS and CONFIG (empty), generator
// GEN_SYSTEMS, UTF8 throughout. Refuses an existing path; a half-made file is
// dropped again. Throws DbError.
void CreateConfigDatabase(const QString& path);

} // namespace ludora
