#pragma once
// Which of an asset's resources is the original of a photo or a video, which accompany it, which two
// form a Live Photo, and the names exported files get. Pure: each takes the resource list in the
// library's order ("first" means first in that list) and asks the library nothing.
#include "platform/photos/AssetResource.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

using Resources = std::vector<photos::AssetResource>;

// The first resource of the type, or null.
const photos::AssetResource* firstOfType(const Resources& resources, int type);

// The full-size photo (5), else the photo (1).
std::optional<photos::AssetResource> photoResource(const Resources& resources);
// The full-size video (6), else the video (2).
std::optional<photos::AssetResource> videoResource(const Resources& resources);
std::vector<photos::AssetResource> photoCompanionResources(const Resources& resources);
std::vector<photos::AssetResource> videoCompanionResources(const Resources& resources);
// A clip's files beside the video compressed and its companions: an edit's data and what the library
// keeps with it. They count in what the clip takes, though no copy is made of them.
std::vector<photos::AssetResource> videoEditResources(const Resources& resources);
// The alternate photo (4) of a RAW pair, which a Live Photo's pair does not include.
std::vector<photos::AssetResource> alternatePhotoResources(const Resources& resources);
// Which pair of a Live Photo's resources: the one taken, or the one its edit rendered.
enum class LivePairVersion { original, edited };
// Photo 1 and paired video 9, or for the edited version 5 and 10.
std::optional<std::pair<photos::AssetResource, photos::AssetResource>> livePairResources(const Resources& resources,
                                                                                          LivePairVersion version);
// A rendering named after its original: the original's stem with the rendering's extension.
std::string renderName(const std::string& original, const std::string& render);
// The name a resource is exported under, before the key is added.
std::string exportName(const photos::AssetResource& resource, const Resources& resources);
// stem + "__" + short key + "." + extension. A name without an extension takes the one of its type
// identifier ("mov" only when that names none).
std::string exportFileName(const std::string& name, const std::string& uniformTypeIdentifier, const std::string& identifier);

} // namespace shrinkwell::PhotoLibraryService
