#pragma once
// The JSON value type and its format error, named without the JSON library's definitions: a header
// that only declares conversions includes this, and its .cpp includes runtime/Json.h.
#include "runtime/Error.h"

#include <nlohmann/json_fwd.hpp>

namespace shrinkwell {

using Json = nlohmann::ordered_json;

// A stored record that cannot be read: a missing required key, a wrong type, an unknown case.
class JsonFormatError : public Error {
public:
    using Error::Error;
};

} // namespace shrinkwell
