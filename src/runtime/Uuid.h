#pragma once
// Random UUIDs in text form.
#include <cstddef>
#include <string>
#include <string_view>

namespace shrinkwell {

// Characters in a UUID's text form.
constexpr std::size_t uuidTextLength = 36;

// A random (version 4) UUID in upper-case text form: "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
std::string makeUuid();
// True for the 8-4-4-4-12 hexadecimal form, either case.
bool isUuid(std::string_view text);

} // namespace shrinkwell
