/*
 * Turns a layout and sample originals into what the interface shows: a folder tree, example paths,
 * and preset titles and symbols. Both the tree and the paths start from plan, which leaves the
 * naming to OriginalsNaming. For the tree, the planned entries are merged into nested nodes and
 * then flattened depth first into rows. The functions keep no state, and applying returns a
 * changed copy of the layout.
 */
#include "appmodel/layout/OriginalsPreview.h"

#include "archive/OriginalsNaming.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <map>
#include <memory>

namespace shrinkwell {

namespace {

// One folder while the tree is being built. Children are keyed by name so that samples sharing a
// folder meet in one node; files stay in a list, which keeps their order and any equal names.
struct Node {
    struct File {
        std::string name;
        OriginalFacts::Kind kind;
        bool pairVideo;
    };
    std::map<std::string, std::unique_ptr<Node>> children;
    std::vector<File> files;
};

// Appends a folder's contents to rows, each subfolder directly followed by its own subtree and the
// files last. The path carries no trailing slash and is empty for the root, so level "2026" gets
// the id "/2026/" and a file in it "/2026/a.HEIC".
void walk(const Node& node, const std::string& path, int depth, std::vector<TreeRow>& rows) {
    std::vector<const std::string*> names;
    for (const auto& [name, child] : node.children) names.push_back(&name);
    // The map hands out names in byte order, and the stable sort keeps that order for names the
    // comparison treats as equal, so the rows come out the same each time.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string* a, const std::string* b) { return localizedStandardCompare(*a, *b) < 0; });
    for (const std::string* name : names) {
        rows.push_back({path + "/" + *name + "/", *name, depth, TreeRow::Kind::folder});
        walk(*node.children.at(*name), path + "/" + *name, depth + 1, rows);
    }
    for (const auto& file : node.files)
        rows.push_back({path + "/" + file.name, file.name, depth, TreeRow::Kind::file, file.kind, file.pairVideo});
}

} // namespace

std::vector<TreeRow> TreeRow::rows(const std::vector<OriginalsLayout::Planned>& planned) {
    Node root;
    for (const auto& entry : planned) {
        Node* node = &root;
        for (const auto& folder : entry.folders) {
            // A first visit creates an empty pointer in the map, and the reference lets the next
            // line fill that same slot.
            auto& child = node->children[folder];
            if (!child) child = std::make_unique<Node>();
            node = child.get();
        }
        // The first file is the original itself; for a Live Photo, later ones are its movie. An
        // entry without folders puts its files directly under the root.
        for (size_t i = 0; i < entry.files.size(); ++i)
            node->files.push_back({entry.files[i], entry.facts.kind,
                                   i > 0 && entry.facts.kind == OriginalFacts::Kind::livePhoto});
    }
    std::vector<TreeRow> rows{{"/", std::string(OriginalsPreview::rootName), 0, Kind::root}};
    walk(root, "", 1, rows);
    return rows;
}

std::string_view TreeRow::symbol() const {
    using K = OriginalFacts::Kind;
    if (kind != Kind::file) return "folder.fill";
    // Must precede the switch: the movie half carries the kind livePhoto and would otherwise get
    // the still's symbol.
    if (isPairVideo) return "film";
    switch (fileKind) {
    case K::photo: return "photo";
    case K::livePhoto: return "livephoto";
    case K::screenshot: return "camera.viewfinder";
    case K::portrait: return "cube";
    case K::panorama: return "pano";
    case K::video: return "film";
    case K::slomo: return "slowmo";
    case K::timelapse: return "timelapse";
    case K::cinematic: return "film.stack";
    }
    return "photo";
}

namespace OriginalsPreview {

std::vector<OriginalsLayout::Planned> plan(const OriginalsLayout& layout,
                                           const std::vector<OriginalsLayout::Sample>& samples) {
    return OriginalsNaming::plan(layout, samples);
}

std::vector<TreeRow> tree(const OriginalsLayout& layout, const std::vector<OriginalsLayout::Sample>& samples) {
    return TreeRow::rows(plan(layout, samples));
}

std::vector<std::string> examplePath(const OriginalsLayout& layout, const std::vector<OriginalsLayout::Sample>& samples) {
    auto planned = plan(layout, samples);
    if (planned.empty()) return {};
    std::vector<std::string> parts{std::string(rootName)};
    parts.insert(parts.end(), planned[0].folders.begin(), planned[0].folders.end());
    // The last element stands for the file name even when the plan has no files, so a result that
    // is not empty has at least two elements.
    parts.push_back(planned[0].files.empty() ? std::string() : planned[0].files[0]);
    return parts;
}

std::vector<std::string> pathLines(const OriginalsLayout& layout, const OriginalsLayout::Sample& sample) {
    // The sample is planned alone, so the other samples have no influence on these names.
    auto planned = plan(layout, {sample});
    if (planned.empty()) return {};
    std::string folder(rootName);
    for (const auto& name : planned[0].folders) folder += "/" + name;
    std::vector<std::string> lines;
    for (const auto& file : planned[0].files) lines.push_back(folder + "/" + file);
    return lines;
}

std::string_view title(OriginalsLayout::FolderPreset preset) {
    using P = OriginalsLayout::FolderPreset;
    switch (preset) {
    case P::oneFolder: return "One Folder";
    case P::yearMonth: return "Year \u203A Month";
    case P::yearMonthDay: return "Year \u203A Month \u203A Day";
    case P::cameraYear: return "Camera \u203A Year";
    }
    // Reached only by a value outside the enum. The returned views point at string literals and
    // stay valid for the whole run.
    return "";
}

std::string_view symbol(OriginalsLayout::FolderPreset preset) {
    using P = OriginalsLayout::FolderPreset;
    switch (preset) {
    case P::oneFolder: return "folder";
    case P::yearMonth: return "calendar";
    case P::yearMonthDay: return "calendar.day.timeline.left";
    case P::cameraYear: return "camera";
    }
    return "";
}

std::string_view title(OriginalsLayout::NamePreset preset) {
    using P = OriginalsLayout::NamePreset;
    switch (preset) {
    case P::nameAndID: return "Original Name and Photos ID";
    case P::name: return "Original Name";
    case P::dateTime: return "Date and Time";
    case P::dateAndName: return "Date and Original Name";
    }
    return "";
}

std::string_view nameTitle(const OriginalsLayout& layout) {
    auto preset = layout.namePreset();
    return preset ? title(*preset) : "Custom";
}

// Works on its own copy, so the caller's layout stays as it was. Presets other than oneFolder
// replace the whole list of levels, including any the user composed.
OriginalsLayout applying(OriginalsLayout::FolderPreset preset, OriginalsLayout layout) {
    if (preset == OriginalsLayout::FolderPreset::oneFolder) {
        layout.usesFolders = false;
        return layout;
    }
    layout.usesFolders = true;
    layout.folders = folders(preset);
    return layout;
}

} // namespace OriginalsPreview

} // namespace shrinkwell
