/*
 * Makes identifiers from 16 bytes of the kernel's random source and checks the text form of given
 * ones by length, dash positions and hex digits, not by version.
 */
#include "runtime/Uuid.h"

#include "runtime/Error.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <sys/random.h>

namespace shrinkwell {

std::string makeUuid() {
    std::array<uint8_t, 16> b{};
    size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the rest is requested until all 16 are
    // filled.
    while (filled < b.size()) {
        ssize_t n = ::getrandom(b.data() + filled, b.size() - filled, 0);
        if (n < 0) throw Error("The system could not provide random numbers for a new identifier.");
        filled += static_cast<size_t>(n);
    }
    // Sets the version and variant bits and keeps the rest random: 0xFF becomes 0x4F in byte 6 and
    // 0xBF in byte 8.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    // By hand: a format of sixteen arguments makes the C library allocate on every call.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(uuidTextLength);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[b[i] >> 4];
        text += digits[b[i] & 0x0F];
    }
    return text;
}

bool isUuid(std::string_view text) {
    if (text.size() != uuidTextLength) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

} // namespace shrinkwell
