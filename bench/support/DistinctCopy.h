#pragma once
// Copies of one photo that an import takes for different content: the same picture with bytes
// added where readers do not look.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace shrinkwell::bench {

// A copy of `original` with different content but the same picture: bytes after a JPEG's end mark,
// or a trailing free box in a HEIC, which readers skip.
inline void distinctCopy(const std::filesystem::path& original, const std::filesystem::path& copy, int serial) {
    std::filesystem::copy_file(original, copy);
    std::ofstream out(copy, std::ios::binary | std::ios::app);
    const std::string tag = "copy " + std::to_string(serial);
    if (copy.extension() == ".HEIC") {
        const auto size = std::uint32_t(8 + tag.size());
        const char header[8] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), 'f', 'r', 'e', 'e'};
        out.write(header, 8);
    }
    out << tag;
}

} // namespace shrinkwell::bench
