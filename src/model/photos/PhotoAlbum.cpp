/*
 * Searches the album tree depth first and returns the first match, or null when there is none.
 * Both lookups share one walk and differ only in their test. The result points into the caller's
 * roots, so it is valid only while those vectors stay unchanged.
 */
#include "model/photos/PhotoAlbum.h"

#include "runtime/Text.h"

namespace shrinkwell {

namespace {
template <typename Match>
const PhotoAlbum* walk(const std::vector<PhotoAlbum>& nodes, const Match& match) {
    for (const auto& node : nodes) {
        if (node.kind == PhotoAlbum::Kind::folder) {
            if (const PhotoAlbum* found = walk(node.children, match)) return found;
        } else if (match(node)) {
            return &node;
        }
    }
    return nullptr;
}

} // namespace

const PhotoAlbum* PhotoAlbum::find(std::string_view id, const std::vector<PhotoAlbum>& roots) {
    return walk(roots, [id](const PhotoAlbum& node) { return node.id == id; });
}

const PhotoAlbum* PhotoAlbum::findTitled(std::string_view title, const std::vector<PhotoAlbum>& roots) {
    return walk(roots, [title](const PhotoAlbum& node) { return equalIgnoringCase(node.title, title); });
}

} // namespace shrinkwell
