#include "archive/OutputName.h"

#include <string>

namespace shrinkwell::OutputName {

namespace {
// The word written into new copies, then the words of copies made under earlier names.
constexpr std::string_view currentMarkers[] = {"Pressbloom"};
constexpr std::string_view earlierMarkers[] = {"Shrinkwell", "Parcelwick"};

bool contains(std::string_view name, std::string_view word) {
    return name.find("__" + std::string(word)) != std::string_view::npos;
}
} // namespace

bool isCompressed(std::string_view name) {
    for (auto word : currentMarkers)
        if (contains(name, word)) return true;
    for (auto word : earlierMarkers)
        if (contains(name, word)) return true;
    return false;
}

} // namespace shrinkwell::OutputName
