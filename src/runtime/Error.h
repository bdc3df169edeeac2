#pragma once
// The base error whose text is shown to the user, and the error of cancelled work.
#include <stdexcept>
#include <string>

namespace shrinkwell {

// Base of every error the system raises; what() is the sentence shown to the user.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by cancellable work once its stop token has been requested.
class CancelledError : public Error {
public:
    CancelledError() : Error("Operation cancelled") {}
};

} // namespace shrinkwell
