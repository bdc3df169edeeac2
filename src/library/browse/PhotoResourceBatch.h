#pragma once
// Reads the resources of a whole chunk of photos in one call of the library instead of one call per
// photo. The batched answer is trusted only after it agreed with the per-photo call on the first
// chunk; once it disagrees or fails, every later chunk in the process reads photo by photo.
#include "platform/photos/Asset.h"
#include "platform/photos/AssetResource.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell::PhotoResourceBatch {

using ResourceMap = std::unordered_map<std::string, std::vector<photos::AssetResource>>;
// The batched call: the resources of each asset under its identifier; absent when it cannot answer.
using Call = std::function<std::optional<ResourceMap>(const std::vector<photos::Asset>&)>;

enum class State { untested, verified, disabled };

// How many assets of a first batch are checked against the per-photo call.
inline constexpr std::size_t comparedAssets = 25;

// Absent: read the resources asset by asset instead.
std::optional<ResourceMap> resources(const std::vector<photos::Asset>& assets);
// "type:size:name" of each resource (size -1 when not known), sorted: the order does not count.
std::vector<std::string> signature(const std::vector<photos::AssetResource>& resources);

State state();
// Tests replace the batched call (an empty one stands for a library without it) and start untested again.
void setCall(Call call);
void resetForTesting();

} // namespace shrinkwell::PhotoResourceBatch
