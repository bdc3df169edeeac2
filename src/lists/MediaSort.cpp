/*
 * Converts a sort to its stored text and back by splitting on dots.
 */
#include "lists/MediaSort.h"

#include <vector>

namespace shrinkwell {

std::optional<MediaSort> MediaSort::fromStorageValue(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        auto dot = text.find('.');
        auto piece = text.substr(0, dot);
        // Empty pieces are dropped, so ".size..asc" still reads as size ascending, while "size"
        // alone gives one piece and is refused.
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (pieces.size() != 2) return std::nullopt;
    auto key = enumFromRaw<MediaSortKey>(pieces[0]);
    if (!key) return std::nullopt;
    return MediaSort{*key, pieces[1] == "asc"};
}

std::string MediaSort::storageValue() const { return rawValue(key) + (ascending ? ".asc" : ".desc"); }

} // namespace shrinkwell
