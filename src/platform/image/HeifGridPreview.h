#pragma once
// A reduced picture of a HEIF photo whose primary image is a grid of HEVC tiles (as phones write
// them), for previews where no stored thumbnail fills the box: each tile is decoded by libavcodec
// and averaged down as it arrives, so the full-size picture is never made. libheif 1.15 decodes and
// converts the whole 12-megapixel picture for that, at about four times the CPU.
#include "platform/image/Bitmap.h"
#include "platform/image/HeifFile.h"

#include <optional>
#include <stop_token>

namespace shrinkwell::HeifGridPreview {

// The primary grid (or plain HEVC picture, a grid of one tile) reduced by the largest whole factor
// that keeps its longer side at least `minSide` (never enlarged), 8-bit RGB, in stored orientation
// (irot/imir are the caller's), colours as the file's nclx, else the tiles' own signalling, says.
// Nothing when the primary is no grid of 4:2:0 HEVC tiles sharing one configuration, has a clean
// aperture or an alpha image, or a tile does not decode: the caller then decodes the photo whole.
// CancelledError between tiles.
std::optional<Bitmap> decode(const HeifFile& file, int minSide, std::stop_token token);

} // namespace shrinkwell::HeifGridPreview
