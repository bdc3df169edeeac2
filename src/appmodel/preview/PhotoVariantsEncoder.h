#pragma once
// The encoder of the preview's photo variants for items of the Photos library: the still at each
// quality (from the library's rendering for a RAW original), or a Live Photo's video at each
// quality with its still kept. Nothing is downloaded: an original not on this computer gives none.
#include "appmodel/preview/PhotoVariantsModel.h"
#include "platform/photos/Asset.h"
#include "tools/Toolchain.h"

#include <functional>
#include <optional>

namespace shrinkwell::PhotoVariantsEncoder {

// Finds the asset in the shared library; the tools come from `tools` when a Live Photo needs them.
PhotoVariantsModel::Encoder photos(std::function<std::optional<Toolchain>()> tools);

// A still's variants in `folder` from its original file `exported`, or from the rendering of a RAW
// original when given. Stops before each quality once `stop` is requested.
PhotoVariantsModel::Output encodeStill(const std::filesystem::path& exported, const std::optional<Bitmap>& rendering,
                                       const PhotoCandidate& photo, const std::filesystem::path& folder,
                                       PhotoResolution resolution, std::stop_token stop);

// Stops before each quality once `stop` is requested.
std::optional<PhotoVariantsModel::Output> encode(const photos::Asset& asset, const PhotoCandidate& photo,
                                                 const std::filesystem::path& folder, PhotoResolution resolution,
                                                 const std::optional<Toolchain>& tools, std::stop_token stop);

} // namespace shrinkwell::PhotoVariantsEncoder
