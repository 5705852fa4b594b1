#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ludora {

// Failure of the database layer. what() is the client's or server's own text
// (several lines for a status vector), or the layer's message; never a password.
// What went wrong is told by the engine's codes, never by that text, whose
// wording is the engine's version's and language's.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // An error the engine reported: the GDS codes of its status vector, in
    // order, and its SQLCODE.
    DbError(const std::string& what, std::vector<std::intptr_t> gdsCodes, int sqlCode)
        : std::runtime_error(what), m_gdsCodes(std::move(gdsCodes)), m_sqlCode(sqlCode) {}

    // The connection itself is gone (the server went away, the network
    // failed): nothing done on it will work again until it is opened anew.
    bool ConnectionLost() const;
    // Whether the engine named gdsCode (one of ibase.h's isc_ codes)
    // anywhere in the status.
    bool Has(std::intptr_t gdsCode) const;
    const std::vector<std::intptr_t>& GdsCodes() const { return m_gdsCodes; }
    // The engine's SQLCODE, negative; 0 for an error of this layer's own.
    int SqlCode() const { return m_sqlCode; }

private:
    std::vector<std::intptr_t> m_gdsCodes;
    int m_sqlCode = 0;
};

// A failed write's text for its message box: the prefix and the database's
// own words, and when the connection itself is gone, that a restart is what
// it takes to go on.
QString FailureText(const QString& prefix, const std::exception& error);

} // namespace ludora
