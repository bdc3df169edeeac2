/*
 * Decodes UTF-8 one sequence at a time; the check and the clean-up share one decoder, so they
 * agree on what is valid. The path functions build on the clean-up, so file names that are not
 * UTF-8 can still be shown.
 */
#include "runtime/Utf8.h"

#include <cstdint>

namespace shrinkwell {

namespace {
// Length of the valid UTF-8 sequence at text[i], or 0 when it is invalid.
size_t validSequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t length;
    uint32_t min;
    uint32_t cp;
    if ((b0 & 0xE0) == 0xC0) { length = 2; min = 0x80; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { length = 3; min = 0x800; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { length = 4; min = 0x10000; cp = b0 & 0x07; }
    else return 0;
    // Must come before the loop, which reads the following bytes without a bounds check.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past Unicode's end: C0 80 decodes to 0, below
    // the two-byte minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}
} // namespace

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = validSequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t n = validSequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Steps one byte only, so a valid character after a broken sequence survives: E2 82 41
            // becomes two U+FFFD and "A".
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string displayPath(const std::filesystem::path& path) { return sanitizeUtf8(path.native()); }

std::string quotedName(const std::filesystem::path& path) {
    return "\u201C" + sanitizeUtf8(path.filename().native()) + "\u201D";
}

std::string quotedPath(const std::filesystem::path& path) { return "\u201C" + displayPath(path) + "\u201D"; }

} // namespace shrinkwell
