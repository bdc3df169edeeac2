#pragma once
// Carries an auxiliary image (depth, disparity, matte, gain map) from one HEIF file into another, item
// by item: its coded data and properties (hvcC, ispe, auxC, pixi, ...), its tiles when it is a grid
// (with their dimg references), its metadata items (XMP) linked by cdsc, and an auxl reference to the
// new file's primary image. libheif cannot write these items, so we do.
#include "platform/image/HeifFile.h"

namespace shrinkwell::HeifAuxiliaryCopy {

// Copies item `itemId` of `source` unchanged; returns the new item's id in `out`.
std::uint32_t copy(HeifFile& out, const HeifFile& source, std::uint32_t itemId);

// Adds the picture coded as `coded`'s primary image in place of the source item's own pixels, with
// the source item's auxC and metadata items (a re-encoded, resized auxiliary image). Properties that
// describe the coded picture (hvcC, ispe, pixi, ...) come from `coded`.
std::uint32_t copyRecoded(HeifFile& out, const HeifFile& source, std::uint32_t itemId, const HeifFile& coded);

} // namespace shrinkwell::HeifAuxiliaryCopy
