/*
 * Classifies a DbError by the engine's GDS codes, and builds the message-box text for a failed
 * write from any exception.
 */
#include "shared/DbError.h"

#include <ibase.h>

#include <algorithm>

namespace ludora {

bool DbError::ConnectionLost() const {
    // Any one of these codes anywhere in the status counts. An error of the layer's own has no
    // codes, so it is never a lost connection.
    for (const std::intptr_t code : m_gdsCodes) {
        switch (code) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_att_shutdown:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool DbError::Has(std::intptr_t gdsCode) const {
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), gdsCode) != m_gdsCodes.end();
}

QString FailureText(const QString& prefix, const std::exception& error) {
    QString text = prefix + QString::fromUtf8(error.what());
    // Any other exception type gets only the prefix and its what() text.
    const auto* db = dynamic_cast<const DbError*>(&error);
    if (db && db->ConnectionLost())
        text += "\n\nThe connection to the database was lost. Close the Config Manager and start it again; "
                "changes that were not saved have to be made again.";
    return text;
}

} // namespace ludora
