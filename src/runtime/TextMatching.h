#pragma once
// Unicode-aware text comparisons for names the user typed or the library holds.
#include <string>
#include <string_view>

namespace shrinkwell {

// Equal under Unicode case folding, without locale rules ("été" equals "ÉTÉ").
bool equalIgnoringCase(std::string_view a, std::string_view b);
// Without Unicode white space and line breaks at both ends.
std::string trimmedWhitespace(std::string_view text);

} // namespace shrinkwell
