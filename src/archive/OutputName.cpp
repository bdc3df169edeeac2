#include "archive/OutputName.h"

#include "runtime/Unicode.h"

namespace shrinkwell::OutputName {

namespace {
// The word written into new copies, then the words of copies made under earlier names.
constexpr std::string_view currentMarkers[] = {"Pressbloom"};
constexpr std::string_view earlierMarkers[] = {"Shrinkwell", "Parcelwick"};

// Every list row asks, so no text is built for the search.
bool contains(std::string_view name, std::string_view word) {
    for (auto at = name.find("__"); at != std::string_view::npos; at = name.find("__", at + 1))
        if (name.substr(at + 2).starts_with(word)) return true;
    return false;
}
} // namespace

bool isCompressed(std::string_view name) {
    for (auto word : currentMarkers)
        if (contains(name, word)) return true;
    for (auto word : earlierMarkers)
        if (contains(name, word)) return true;
    return false;
}

std::string copyName(std::string_view stem, std::string_view extension) {
    return fittedFileName(stem, "__" + std::string(currentMarkers[0]), "." + std::string(extension), derivedNameRoom);
}

bool isMarkerWord(std::string_view text) {
    for (auto word : currentMarkers)
        if (text == word) return true;
    for (auto word : earlierMarkers)
        if (text == word) return true;
    return false;
}

} // namespace shrinkwell::OutputName
