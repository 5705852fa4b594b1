#pragma once

#include <stdexcept>

namespace ludora {

// Failure of the database layer. what() is the client's or server's own text
// (several lines for a status vector), or the layer's message; never a password.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    DbError(const std::string& what, bool connectionLost) : std::runtime_error(what), m_connectionLost(connectionLost) {}

    // The connection itself is gone (the server went away, the network
    // failed): nothing done on it will work again until it is opened anew.
    bool ConnectionLost() const { return m_connectionLost; }

private:
    bool m_connectionLost = false;
};

} // namespace ludora
