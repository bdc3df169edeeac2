#pragma once
// The keywords given to copies, as the user types them in the settings.
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::PhotosScripting {

// Used unless the user sets others.
extern const std::vector<std::string> defaultCopyKeywords;

// Splits at commas, trims each piece, drops empty pieces and exact repeats; order of first appearance.
std::vector<std::string> keywords(std::string_view text);
// The program's former name as a keyword, in any letter case, becomes its current name.
std::vector<std::string> renamingLegacyKeyword(const std::vector<std::string>& keywords);

} // namespace shrinkwell::PhotosScripting
