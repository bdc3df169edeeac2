#pragma once
#include <string_view>

namespace shrinkwell::OutputName {

// True when the name (or any text, such as a path) carries the marker of a copy this program
// made: "__" directly followed by one of the marker words, anywhere, case-sensitive.
bool isCompressed(std::string_view name);
// True when `text` is exactly one of the marker words ("Pressbloom", or an earlier name), case-sensitive.
bool isMarkerWord(std::string_view text);

} // namespace shrinkwell::OutputName
