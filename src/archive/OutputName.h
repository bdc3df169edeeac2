#pragma once
// The names of the copies this program makes, and how to recognise them.
#include <string>
#include <string_view>

namespace shrinkwell::OutputName {

// True when the name (or any text, such as a path) carries the marker of a copy this program
// made: "__" directly followed by one of the marker words, anywhere, case-sensitive.
bool isCompressed(std::string_view name);
// The name of a copy of a file with this stem: "<stem>__Pressbloom.<extension>", the stem
// shortened on a character boundary where needed so that the name, and every work name made from
// it, fits in a file name.
std::string copyName(std::string_view stem, std::string_view extension);
// True when `text` is exactly one of the marker words ("Pressbloom", or an earlier name), case-sensitive.
bool isMarkerWord(std::string_view text);

} // namespace shrinkwell::OutputName
