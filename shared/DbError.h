#pragma once

#include <QString>

#include <exception>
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

// A failed write's text for its message box: the prefix and the database's
// own words, and when the connection itself is gone, that a restart is what
// it takes to go on.
QString FailureText(const QString& prefix, const std::exception& error);

} // namespace ludora
