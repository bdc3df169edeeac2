/*
 * Words the destination of a selection's copies from its items and the output settings, without
 * touching the disk.
 */
#include "appmodel/inspector/OutputTexts.h"

#include <algorithm>
#include <filesystem>

namespace shrinkwell::OutputTexts {

namespace {
bool anyLocal(const std::vector<MediaItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const MediaItem& i) { return i.source.isFile(); });
}
} // namespace

std::string destination(const std::vector<MediaItem>& items, const Destinations& settings) {
    // One local file decides for a mixed selection, so keeping compressed copies matters only past
    // this line.
    if (anyLocal(items) || !settings.importIntoPhotos) return "Compressed";
    return settings.keepCompressedCopies ? "Photos + Compressed" : "Photos";
}

bool offersCopyLocalOriginals(const std::vector<MediaItem>& items, const Destinations& settings) {
    return items.size() > 1 && settings.keepOriginals && anyLocal(items);
}

std::string folderName(const std::string& outputRoot) {
    // A trailing slash leaves an empty last component, so the loop steps up: "/data/Out/" gives
    // "Out". For "/" the loop stops at once and the text is returned as given.
    std::filesystem::path path(outputRoot);
    while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
    std::string name = path.filename().string();
    return name.empty() ? outputRoot : name;
}

} // namespace shrinkwell::OutputTexts
