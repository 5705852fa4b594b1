#include "shared/DbError.h"

namespace ludora {

QString FailureText(const QString& prefix, const std::exception& error) {
    QString text = prefix + QString::fromUtf8(error.what());
    const auto* db = dynamic_cast<const DbError*>(&error);
    if (db && db->ConnectionLost())
        text += "\n\nThe connection to the database was lost. Close the Config Manager and start it again; "
                "changes that were not saved have to be made again.";
    return text;
}

} // namespace ludora
