/*
 * Wraps OpenSSL's block codec for Base64: encoding sizes its buffer up front, while decoding
 * checks length, padding and alphabet itself before the library sees the text.
 */
#include "runtime/Base64.h"

#include <openssl/evp.h>

namespace shrinkwell {

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    // Each started group of three bytes takes four characters, so 4 bytes need 4 * (6 / 3) = 8.
    // The zero byte the library adds after them lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(written));
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // "=" is outside the alphabet, so one that stands before the counted padding, as in "A=BC", is
    // refused here.
    for (size_t i = 0; i < text.size() - padding; ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet) return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    if (text.empty()) return bytes;
    int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (decoded < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(decoded) - padding); // the block decoder counts padding as zero bytes
    return bytes;
}

} // namespace shrinkwell
