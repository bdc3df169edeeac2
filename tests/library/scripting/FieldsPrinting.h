/*
 * Lets GoogleTest print these values as text when an assertion fails; it finds the overloads by
 * argument-dependent lookup, so they must stay in the namespace of the types they print.
 */
#pragma once
// Readable failure messages for fields and outcomes.
#include "library/scripting/Fields.h"
#include "library/scripting/Outcome.h"

#include <ostream>

namespace shrinkwell::PhotosScripting {

inline void PrintTo(const Fields& fields, std::ostream* out) {
    *out << "{title \"" << fields.title << "\", caption \"" << fields.caption << "\", keywords";
    for (const auto& keyword : fields.keywords) *out << " \"" << keyword << '"';
    *out << '}';
}

inline void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "{kind " << static_cast<int>(outcome.kind) << ", " << outcome.code << ", \"" << outcome.message << "\"}";
}

} // namespace shrinkwell::PhotosScripting
