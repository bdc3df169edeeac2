#pragma once
// Text helpers: trimming, joining and case. Text a user typed or a library holds goes through ICU;
// the ASCII helpers are for identifiers (codec names, type identifiers, file extensions), where
// only A-Z may change whatever the process locale.
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// Without Unicode white space and line breaks at both ends.
std::string trimmedWhitespace(std::string_view text);
// Without ASCII white space (space, tab, line breaks, vertical tab, form feed) at both ends.
std::string_view trimmedAsciiWhitespace(std::string_view text);
// Without horizontal white space (space, tab, vertical tab, form feed) at both ends; line breaks are kept.
std::string_view trimmedBlanks(std::string_view text);

// The pieces with `separator` between each two.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator);

// Full Unicode case mapping, independent of the user's language. Invalid bytes become U+FFFD.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Equal under Unicode case folding, without locale rules ("été" equals "ÉTÉ").
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A-Z and a-z mapped, every other byte kept.
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace shrinkwell
