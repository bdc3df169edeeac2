#include "runtime/TextMatching.h"

#include "runtime/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace shrinkwell {

namespace {
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}
} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string trimmedWhitespace(std::string_view text) {
    // Invalid bytes are offered as U+FFFD, which is no white space: they are kept, never dropped.
    return std::string(trimmedScalars(text, [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }));
}

} // namespace shrinkwell
