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
// True when the file name is that of a copy still being written: a copy's name whose last two
// extensions are "partial" and the copy's own ("IMG_1__Pressbloom.3f9a04c2.partial.heic",
// "Clip__Pressbloom.3f9a04c2.partial.mov"; older versions wrote "Clip__Pressbloom.partial.mov"). A kill
// leaves such files behind.
bool isPartialName(std::string_view name);
// True when `text` is exactly one of the marker words ("Pressbloom", or an earlier name), case-sensitive.
bool isMarkerWord(std::string_view text);

} // namespace shrinkwell::OutputName
