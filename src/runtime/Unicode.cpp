/*
 * Splits, trims, normalises, shortens and orders UTF-8 text through ICU. Shortening a file name
 * builds on the grapheme split, so a cut does not land inside a character ICU could delimit.
 * Comparison and sort keys share one lazily created collator behind a mutex, and both fall back to
 * plain bytes when it could not be opened. Functions returning views point into the caller's text.
 */
#include "runtime/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <mutex>

namespace shrinkwell {

namespace {

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

} // namespace

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    // Native indexes of a UTF-8 UText are byte offsets, so boundaries map straight back to views.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator each byte becomes its own piece. The pieces still cover the whole text
    // in order, so byte limits computed from them hold, though a character may then be split.
    if (U_FAILURE(status) || !it) {
        if (ut) utext_close(ut);
        for (size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
        return out;
    }
    it->setText(ut, status);
    int32_t start = it->first();
    // Each boundary ends one piece and starts the next, so the pieces are contiguous. An "e"
    // followed by U+0301 is one piece of 3 bytes.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    utext_close(ut);
    return out;
}

std::string normalizedNFC(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString source = fromUtf8(text);
    // On failure the text comes back unnormalised, but invalid bytes have already become U+FFFD in
    // the conversion.
    if (U_FAILURE(status)) return toUtf8(source);
    icu::UnicodeString result = nfc->normalize(source, status);
    return U_FAILURE(status) ? toUtf8(source) : toUtf8(result);
}

std::string_view trimmedScalars(std::string_view text, bool (*drop)(char32_t)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto scalar = [](UChar32 c) { return static_cast<char32_t>(c < 0 ? 0xFFFD : c); };
    int32_t start = 0, end = static_cast<int32_t>(text.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        // U8_NEXT moves next past one scalar and sets c negative for ill-formed bytes. start
        // follows only after the scalar is dropped, so the first one kept stays whole.
        U8_NEXT(bytes, next, end, c);
        if (!drop(scalar(c))) break;
        start = next;
    }
    // Going backwards stops at start, so text that is dropped entirely ends as an empty view.
    // Trimming spaces from " é " (4 bytes) moves start to 1 and end to 3, leaving the 2 bytes of
    // "é".
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!drop(scalar(c))) break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

namespace {
// The collator of file-name order. Collators are expensive to open and not safe to share
// unlocked, so callers hold the mutex.
struct NameCollator {
    std::mutex mutex;
    std::unique_ptr<icu::Collator> collator;

    NameCollator() {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale maps to en_US_POSIX, whose order is by code point; names want the common order.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        collator.reset(icu::Collator::createInstance(locale, status));
        // A null collator tells both users below to work on bytes instead.
        if (U_FAILURE(status)) collator.reset();
        if (collator) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    // The local static is built once even when threads race to it. The collator pointer does not
    // change afterwards, so callers may test it before taking the mutex.
    static NameCollator& shared() {
        static NameCollator instance;
        return instance;
    }
};
} // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    auto& names = NameCollator::shared();
    if (names.collator) {
        std::lock_guard lock(names.mutex);
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = names.collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                         icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        // A tie falls through to the byte comparison: "Trip 9" and "Trip 09" have equal numeric
        // value, and "9" sorts after "0" as a byte, so the result is 1.
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    // Equal to the collator (or no collator): fall back to bytes so distinct names never tie.
    return a < b ? -1 : (a == b ? 0 : 1);
}

std::string localizedStandardSortKey(std::string_view text) {
    auto& names = NameCollator::shared();
    if (!names.collator) return std::string(text);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(64, '\0');
    std::lock_guard lock(names.mutex);
    // getSortKey returns the size it needs, including the terminating zero, even when the buffer
    // is too small. If it needs 100 bytes, the first pass grows the key from 64 to 100 and the
    // second fills it and trims it to 99.
    for (;;) {
        int32_t needed = names.collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()),
                                                    static_cast<int32_t>(key.size()));
        if (needed <= static_cast<int32_t>(key.size())) {
            key.resize(needed > 0 ? size_t(needed) - 1 : 0); // without the terminating zero
            return key;
        }
        key.resize(size_t(needed));
    }
}

std::string_view prefixFittingBytes(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t kept = 0;
    for (std::string_view g : graphemes(text)) {
        // Stops at the first grapheme that does not fit, even if a shorter one follows, so the
        // result stays a prefix. For "aé" with a limit of 2, "a" fits but 1 + 2 exceeds it,
        // leaving "a".
        if (kept + g.size() > maxBytes) break;
        kept += g.size();
    }
    return text.substr(0, kept);
}

std::string fittedFileName(std::string_view stem, std::string_view suffix, std::string_view extension,
                           size_t reserve) {
    const size_t fixed = suffix.size() + extension.size() + reserve;
    // The test keeps the unsigned subtraction from wrapping; when the fixed parts use up the
    // limit, the stem is dropped entirely. Suffix and extension are never shortened. With " 2",
    // ".mov" and a reserve of 40, fixed is 46 and the stem may take 209 bytes.
    std::string_view kept = fixed < fileNameMaxBytes ? prefixFittingBytes(stem, fileNameMaxBytes - fixed) : stem.substr(0, 0);
    return std::string(kept) + std::string(suffix) + std::string(extension);
}

} // namespace shrinkwell
