/*
 * Trims, joins and compares UTF-8 text along two paths. The Unicode path converts to ICU's UTF-16
 * strings and back, while the ASCII path works on single bytes and needs no conversion. The
 * byte-trimming functions return views into the caller's text, which must outlive them; the other
 * text results are new strings.
 */
#include "runtime/Text.h"

#include "runtime/Unicode.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace shrinkwell {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Once a byte to keep is found, the search from the end must succeed too, so the length cannot
// underflow. For " ab " first is 1 and last is 2, giving 2 bytes. Empty text, or text made only of
// dropped bytes, gives an empty view.
std::string_view trimmedBytes(std::string_view text, std::string_view drop) {
    const auto first = text.find_first_not_of(drop);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(drop) - first + 1);
}

// Bytes of multi-byte UTF-8 characters lie outside both letter ranges, so they pass through
// unchanged.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

} // namespace

std::string trimmedWhitespace(std::string_view text) {
    // Invalid bytes are offered as U+FFFD, which is no white space: they are kept, never dropped.
    return std::string(trimmedScalars(text, [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }));
}

std::string_view trimmedAsciiWhitespace(std::string_view text) { return trimmedBytes(text, " \t\n\r\v\f"); }

std::string_view trimmedBlanks(std::string_view text) { return trimmedBytes(text, " \t\v\f"); }

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    // Empty pieces still get their separators: "a", "" and "b" joined with "," give "a,,b".
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string lowercased(std::string_view text) { return utf8(unicode(text).toLower(icu::Locale::getRoot())); }

// The result can differ in length from the input: "ß" becomes "SS".
std::string uppercased(std::string_view text) { return utf8(unicode(text).toUpper(icu::Locale::getRoot())); }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiUpper);
    return out;
}

// Passing both ends makes texts of different lengths unequal instead of reading past the shorter
// one.
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace shrinkwell
