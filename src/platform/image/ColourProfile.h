#pragma once
// What photo checks and previews need of an ICC profile: its description, how it maps test
// colours, and pictures turned into sRGB.
#include "platform/image/Bitmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shrinkwell::ColourProfile {

// The profile's description text (its 'desc' tag), or nothing when the data is not a profile or
// has no description.
std::optional<std::string> description(std::span<const std::uint8_t> icc);

// Each colour, given as RGB components in the profile's space (an empty profile means sRGB),
// converted to extended linear sRGB (no clipping). Nothing when the profile is not an RGB profile
// or cannot be used.
std::optional<std::vector<std::vector<double>>> toLinearSRGB(std::span<const std::uint8_t> icc,
                                                             const std::vector<std::vector<double>>& colours);

// An 8-bit RGBA picture's colours converted from its profile to sRGB, in place, alpha untouched;
// its profile is then empty. False, leaving the picture as it is, when the profile is not an RGB
// profile lcms2 can use or the picture is not 8-bit RGBA.
bool convertToSRGB(Bitmap& image);

} // namespace shrinkwell::ColourProfile
