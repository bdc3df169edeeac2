#pragma once
// The Multi-Picture Format index of a JPEG (an APP2 "MPF" segment): which of the extra pictures in
// the file are auxiliary images (depth, disparity, mattes, gain maps) and of what kind.
#include "platform/image/AuxiliaryImage.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shrinkwell::MpfIndex {

// The auxiliary images among the file's extra pictures, told apart by their own XMP; pictures that
// are not auxiliary (previews) are left out. Damaged indexes give what could be read; never throws.
std::vector<AuxiliaryImage> auxiliaryImages(std::span<const std::uint8_t> jpeg);

// The URN of the auxiliary kind an embedded picture's XMP describes, or empty when it is none.
std::string urnFromXmp(const std::string& xmp);

} // namespace shrinkwell::MpfIndex
