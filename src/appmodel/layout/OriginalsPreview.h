#pragma once
// What the layout editor, the storage settings and the inspector show of a layout: where sample
// originals would go (planned exactly as the originals store names them, under "Originals"), the
// tree of that plan, and the titles of the presets a layout matches.
#include "model/settings/OriginalsLayout.h"

#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// One line of the editor's folder tree.
struct TreeRow {
    enum class Kind { root, folder, file };

    std::string id; // the path key: "/" for the root, folders end with "/", files never do
    std::string title;
    int depth = 0;
    Kind kind = Kind::root;
    OriginalFacts::Kind fileKind = OriginalFacts::Kind::photo; // files only
    bool isPairVideo = false;                                  // the movie half of a Live Photo

    // The root, then each folder followed by its subtree (folders sorted as a file manager sorts
    // them), then the files of that folder in sample order.
    static std::vector<TreeRow> rows(const std::vector<OriginalsLayout::Planned>& planned);
    std::string_view symbol() const;

    bool operator==(const TreeRow&) const = default;
};

namespace OriginalsPreview {

inline constexpr std::string_view rootName = "Originals";

std::vector<OriginalsLayout::Planned> plan(const OriginalsLayout& layout,
                                           const std::vector<OriginalsLayout::Sample>& samples);
std::vector<TreeRow> tree(const OriginalsLayout& layout, const std::vector<OriginalsLayout::Sample>& samples);
// "Originals", the first sample's folders, its first file name; empty without samples.
std::vector<std::string> examplePath(const OriginalsLayout& layout, const std::vector<OriginalsLayout::Sample>& samples);
// One "Originals/<folders>/<file>" line per file of one original.
std::vector<std::string> pathLines(const OriginalsLayout& layout, const OriginalsLayout::Sample& sample);

std::string_view title(OriginalsLayout::FolderPreset preset);
std::string_view symbol(OriginalsLayout::FolderPreset preset);
std::string_view title(OriginalsLayout::NamePreset preset);
// The ready-made name's title, or "Custom".
std::string_view nameTitle(const OriginalsLayout& layout);
// The layout with its folders set as the preset says; the file name is never touched, and
// "One Folder" only turns folders off so the levels come back with another preset.
OriginalsLayout applying(OriginalsLayout::FolderPreset preset, OriginalsLayout layout);

} // namespace OriginalsPreview

} // namespace shrinkwell
