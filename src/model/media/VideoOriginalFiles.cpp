#include "model/media/VideoOriginalFiles.h"

#include <algorithm>
#include <cctype>

namespace shrinkwell::VideoOriginalFiles {

namespace {

bool contains(const std::vector<int>& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A name's stem and extension the way file URLs split them: a leading dot is no extension.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

std::optional<int> compressedType(const std::vector<int>& types) {
    if (contains(types, 6)) return 6;
    if (contains(types, 2)) return 2;
    return std::nullopt;
}

std::vector<int> companionTypes(const std::vector<int>& types, int compressed) {
    if (compressed == 2) return {};
    return contains(types, 2) ? std::vector<int>{2} : std::vector<int>{};
}

bool isEdited(const std::string& filename) {
    auto stem = splitExtension(filename).first;
    return equalsIgnoringCase(splitExtension(stem).second, editedMarker);
}

std::string editedName(const std::string& filename) {
    if (isEdited(filename)) return filename;
    auto [stem, extension] = splitExtension(filename);
    std::string name = stem + "." + editedMarker;
    if (!extension.empty()) name += "." + extension;
    return name;
}

} // namespace shrinkwell::VideoOriginalFiles
