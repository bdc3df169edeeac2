/*
 * Searches for a part inside a text by folding both and comparing bytes, skipping the ICU
 * conversion of the text when both sides are ASCII.
 */
#include "runtime/TextMatching.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace shrinkwell {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

char asciiFolded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    std::string out;
    unicode.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
    return out;
}

} // namespace

// folded_ is declared before asciiOnly_, so it is already built when isAscii reads it.
CaseInsensitiveMatcher::CaseInsensitiveMatcher(std::string_view part)
    : folded_(folded(part)), asciiOnly_(isAscii(folded_)) {}

bool CaseInsensitiveMatcher::matches(std::string_view text) const {
    if (folded_.empty()) return true;
    // Both sides must be ASCII, because other characters can fold to ASCII letters: the Kelvin
    // sign U+212A folds to "k".
    if (asciiOnly_ && isAscii(text)) {
        // Only the text's bytes are folded here; the part was folded in the constructor.
        auto it = std::search(text.begin(), text.end(), folded_.begin(), folded_.end(),
                              [](char a, char b) { return asciiFolded(a) == b; });
        return it != text.end();
    }
    return folded(text).find(folded_) != std::string::npos;
}

// Folds the part again on every call, so a loop over many names should keep one matcher.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return CaseInsensitiveMatcher(part).matches(text);
}

} // namespace shrinkwell
