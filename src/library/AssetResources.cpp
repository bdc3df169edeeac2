/*
 * Sorts an asset's resource list into original, companions, edit files and Live Photo pairs, and
 * builds the names of exported files. The selections rest on firstOfType and ofTypes; which types
 * accompany an original is decided by the rules in PhotoOriginalFiles and VideoOriginalFiles.
 * Naming goes in two steps: exportName picks a readable name, borrowing the original's stem for a
 * rendering, and exportFileName adds the key and a sure extension. Missing resources give null or
 * empty results, not exceptions.
 */
#include "library/AssetResources.h"

#include "library/PhotoLibraryService.h"
#include "model/media/MediaKind.h"
#include "model/media/VideoOriginalFiles.h"
#include "model/photos/PhotoOriginalFiles.h"
#include "platform/photos/FileFacts.h"
#include "runtime/Paths.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <filesystem>

namespace shrinkwell::PhotoLibraryService {

namespace {

// Turns a pointer into the list into a value of its own, so the result may outlive the list.
std::optional<photos::AssetResource> copyOf(const photos::AssetResource* resource) {
    if (!resource) return std::nullopt;
    return *resource;
}

std::vector<int> typesOf(const Resources& resources) {
    std::vector<int> types;
    for (const auto& r : resources) types.push_back(r.type);
    return types;
}

// The result follows the order of types first and the library's order within each type. Types {5,
// 1} on a list of types 1, 5, 1 give the 5 and then both 1s. A type named twice would bring its
// resources twice.
std::vector<photos::AssetResource> ofTypes(const Resources& resources, const std::vector<int>& types) {
    std::vector<photos::AssetResource> result;
    for (int type : types)
        for (const auto& r : resources)
            if (r.type == type) result.push_back(r);
    return result;
}

// A trailing dot goes with the (empty) extension here, unlike in Paths::stem: "Notes." has the stem
// "Notes", so its copies are not named "Notes.__key.mov".
std::string stemOf(const std::string& name) {
    std::string stem = Paths::stem(name);
    // An unchanged stem means that Paths::stem found no extension to cut. The size check leaves a
    // name that is just "." alone, so the stem does not become empty.
    if (stem == name && stem.size() > 1 && stem.back() == '.') stem.pop_back();
    return stem;
}

} // namespace

// The pointer leads into the caller's list and is valid only while that list lives and is not
// changed.
const photos::AssetResource* firstOfType(const Resources& resources, int type) {
    auto it = std::find_if(resources.begin(), resources.end(), [type](const auto& r) { return r.type == type; });
    return it == resources.end() ? nullptr : &*it;
}

std::optional<photos::AssetResource> photoResource(const Resources& resources) {
    const auto* full = firstOfType(resources, ResourceType::fullSizePhoto);
    return copyOf(full ? full : firstOfType(resources, ResourceType::photo));
}

std::optional<photos::AssetResource> videoResource(const Resources& resources) {
    auto type = VideoOriginalFiles::compressedType(typesOf(resources));
    if (!type) return std::nullopt;
    return copyOf(firstOfType(resources, *type));
}

std::vector<photos::AssetResource> photoCompanionResources(const Resources& resources) {
    auto original = photoResource(resources);
    if (!original) return {};
    // Companions depend on which photo was chosen: the full-size one and the plain one are
    // different starting points, so the chosen type is passed along.
    return ofTypes(resources, PhotoOriginalFiles::companionTypes(typesOf(resources), original->type));
}

std::vector<photos::AssetResource> videoCompanionResources(const Resources& resources) {
    auto original = videoResource(resources);
    if (!original) return {};
    return ofTypes(resources, VideoOriginalFiles::companionTypes(typesOf(resources), original->type));
}

std::vector<photos::AssetResource> videoEditResources(const Resources& resources) {
    auto original = videoResource(resources);
    if (!original) return {};
    std::vector<int> videos = VideoOriginalFiles::companionTypes(typesOf(resources), original->type);
    // The chosen video's type joins its companions, so what remains is all that is in neither
    // group. Exclusion goes by type: a second resource of the chosen type is left out too.
    videos.push_back(original->type);
    std::vector<photos::AssetResource> others;
    for (const auto& r : resources)
        if (std::find(videos.begin(), videos.end(), r.type) == videos.end()) others.push_back(r);
    return others;
}

std::vector<photos::AssetResource> alternatePhotoResources(const Resources& resources) {
    return ofTypes(resources, {ResourceType::alternatePhoto});
}

std::optional<std::pair<photos::AssetResource, photos::AssetResource>> livePairResources(const Resources& resources,
                                                                                          LivePairVersion version) {
    const bool edited = version == LivePairVersion::edited;
    const auto* photo = firstOfType(resources, edited ? ResourceType::fullSizePhoto : ResourceType::photo);
    const auto* video = firstOfType(resources, edited ? ResourceType::fullSizePairedVideo : ResourceType::pairedVideo);
    // Both halves must come from the same version. With types 1, 9 and 5, the original pair is
    // found, but the edited one is null because 10 is missing; 5 is never paired with 9.
    if (!photo || !video) return std::nullopt;
    return std::make_pair(*photo, *video);
}

// "IMG_1.HEIC" and "FullSizeRender.jpg" give "IMG_1.jpg". An original without a stem leaves the
// rendering's name as it is, and a rendering without an extension gets the bare stem.
std::string renderName(const std::string& original, const std::string& render) {
    std::string stem = stemOf(original);
    std::string extension = Paths::extension(render);
    if (stem.empty()) return render;
    if (extension.empty()) return stem;
    return stem + "." + extension;
}

std::string exportName(const photos::AssetResource& resource, const Resources& resources) {
    using namespace ResourceType;
    // Zero stands for "no partner": only the three rendered types borrow a name. A rendering whose
    // original is not in the list falls through to its own name.
    int partnerType = resource.type == fullSizePhoto         ? photo
                      : resource.type == fullSizeVideo       ? video
                      : resource.type == fullSizePairedVideo ? pairedVideo
                                                             : 0;
    if (partnerType)
        if (const auto* partner = firstOfType(resources, partnerType))
            return renderName(partner->originalFilename, resource.originalFilename);
    return resource.originalFilename;
}

std::string exportFileName(const std::string& name, const std::string& uniformTypeIdentifier, const std::string& identifier) {
    std::string extension = Paths::extension(name);
    // A photo without an extension must not be written as a movie: its type says what it is.
    if (extension.empty()) extension = photos::extensionForTypeIdentifier(uniformTypeIdentifier);
    if (extension.empty()) extension = "mov";
    // "IMG_7.HEIC" is put together from "IMG_7", two underscores with the short key, and ".HEIC".
    // The key comes from the asset's identifier, which keeps equally named files of different
    // assets apart.
    return fittedFileName(stemOf(name), "__" + shortKey(identifier), "." + extension, derivedNameRoom);
}

} // namespace shrinkwell::PhotoLibraryService
