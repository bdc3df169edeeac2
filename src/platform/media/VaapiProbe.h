#pragma once
// Finds a render node on which VAAPI really encodes HEVC: the device opens and one frame encodes.
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::media::VaapiProbe {

// The first "renderD*" node under `folder`, in name order, that passes a one-frame test encode;
// none when there is no such node. Never throws.
std::optional<std::string> workingRenderNode(const std::filesystem::path& folder = "/dev/dri");

// The result of the probe of "/dev/dri", made once per process on first use.
const std::optional<std::string>& cachedRenderNode();

} // namespace shrinkwell::media::VaapiProbe
