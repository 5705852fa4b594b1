#pragma once

#include <stdexcept>

namespace ludora {

// Failure of the database layer. what() is the client's or server's own text
// (several lines for a status vector), or the layer's message; never a password.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ludora
