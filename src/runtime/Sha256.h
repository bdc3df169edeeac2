#pragma once
// SHA-256 digests of bytes and files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace shrinkwell {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
// Streams the file; throws Error when it cannot be read, CancelledError when stopped.
std::string sha256FileHex(const std::filesystem::path& path, std::stop_token stop = {});
std::string toHex(const uint8_t* data, size_t size);

} // namespace shrinkwell
