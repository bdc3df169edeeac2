#pragma once
// Standard Base64 encoding and strict decoding.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// Standard Base64 with "=" padding to a multiple of four characters.
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Strict: nullopt for any character outside the alphabet, misplaced padding or a bad length.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace shrinkwell
