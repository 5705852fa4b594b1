#pragma once

#include <firebird/Interface.h>

namespace ludora {

class Database;
class Transaction;

// The client's handles behind Database and Transaction, for the database
// layer's own sources only: forms and tests never see the client's types.
class FbHandles {
public:
    // nullptr while the database is closed.
    static Firebird::IAttachment* Attachment(const Database& db);
    // Starts the transaction when needed; owned by it. Throws DbError.
    static Firebird::ITransaction* Transaction(ludora::Transaction& transaction);
};

} // namespace ludora
