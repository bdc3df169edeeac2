#include "platform/image/MotionPhoto.h"

#include "runtime/MappedFile.h"

#include <cstdint>
#include <regex>
#include <span>
#include <string_view>

namespace shrinkwell::MotionPhoto {

namespace {

// The flag as an attribute (GCamera:MotionPhoto="1") or an element (<GCamera:MotionPhoto>1<...>).
bool xmpSaysMotion(const std::string& xmp) {
    static const std::regex flag(R"(GCamera:(MotionPhoto|MicroVideo)\s*(=\s*["']\s*1\s*["']|>\s*1\s*<))");
    return std::regex_search(xmp, flag);
}

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// A top-level "mpvd" box among the file's boxes.
bool heifCarriesVideo(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = bigEndian(bytes, at, 4);
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (type == "mpvd") return true;
        if (size == 1 && at + 16 <= bytes.size()) size = bigEndian(bytes, at + 8, 8);
        else if (size == 0) size = bytes.size() - at;
        if (size < 8 || size > bytes.size() - at) return false;
        at += std::size_t(size);
    }
    return false;
}

// Where a JPEG's entropy-coded data ends: just after the end-of-image marker; 0 when not found.
std::size_t jpegEnd(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 0;
    std::size_t at = 2;
    // Marker segments up to the start of scan, then scans until the end-of-image marker.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return 0;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) return at + 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(bigEndian(bytes, at + 2, 2));
        if (length < 2) return 0;
        at += 2 + length;
        if (marker != 0xDA) continue;
        // Entropy-coded data: a 0xFF is followed by 0x00 (stuffing) or a restart marker, until
        // another marker.
        while (at + 1 < bytes.size() &&
               !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7)))
            ++at;
    }
    return 0;
}

// A movie ("ftyp" as its first box) somewhere after the JPEG's end, past any further pictures
// (Multi-Picture Format previews and gain maps are JPEGs of their own, not movies).
bool jpegCarriesVideo(std::span<const std::uint8_t> bytes) {
    const std::size_t end = jpegEnd(bytes);
    if (end == 0) return false;
    const std::string_view trailer(reinterpret_cast<const char*>(bytes.data() + end), bytes.size() - end);
    for (auto at = trailer.find("ftyp"); at != std::string_view::npos; at = trailer.find("ftyp", at + 1))
        if (at >= 4 && bigEndian(bytes, end + at - 4, 4) >= 8) return true;
    return false;
}

} // namespace

bool embedsVideo(const std::filesystem::path& file, const std::string& xmp) {
    if (xmpSaysMotion(xmp)) return true;
    try {
        MappedFile mapped(file);
        const auto bytes = mapped.bytes();
        if (bytes.size() >= 12 && std::string_view(reinterpret_cast<const char*>(bytes.data() + 4), 4) == "ftyp")
            return heifCarriesVideo(bytes);
        return jpegCarriesVideo(bytes);
    } catch (...) {
        return false;
    }
}

} // namespace shrinkwell::MotionPhoto
