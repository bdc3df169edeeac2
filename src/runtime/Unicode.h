#pragma once
// Unicode text work through ICU: graphemes, fitted file names, normalisation, case and order.
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// User-perceived characters (extended grapheme clusters) of UTF-8 text, as views into it.
// Invalid bytes never merge with their neighbours; each such byte stands alone.
std::vector<std::string_view> graphemes(std::string_view text);

// The longest prefix of whole graphemes that fits in `maxBytes` bytes.
std::string_view prefixFittingBytes(std::string_view text, size_t maxBytes);

// The longest file name a Linux file system takes, in bytes.
inline constexpr size_t fileNameMaxBytes = 255;

// What names made from a name of ours may add to it: a number (" 9999"), a run's part and
// "partial" (".3f9a04c2.partial"), ExifTool's "_exiftool_tmp".
inline constexpr size_t derivedNameRoom = 40;

// `stem` + `suffix` + `extension`, with the stem shortened at a grapheme boundary so the whole
// name fits in a file name with `reserve` bytes to spare. `extension` includes its dot.
std::string fittedFileName(std::string_view stem, std::string_view suffix, std::string_view extension,
                           size_t reserve = 0);

// Unicode normalisation form C (precomposed). Invalid bytes become U+FFFD.
std::string normalizedNFC(std::string_view text);

// The text without the scalars that `drop` matches at either end. Invalid bytes are offered as U+FFFD.
std::string_view trimmedScalars(std::string_view text, bool (*drop)(char32_t));

// The order file managers show names in: case-insensitive first, digits compared by their
// numeric value ("Trip 9" before "Trip 10"), in the user's locale. <0, 0 or >0.
int localizedStandardCompare(std::string_view a, std::string_view b);
// Bytes whose plain order is that order (before its tie-break on the names' bytes): for sorting
// many names, where one key per name is cheaper than a collation per comparison.
std::string localizedStandardSortKey(std::string_view text);

} // namespace shrinkwell
