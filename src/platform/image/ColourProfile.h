#pragma once
// What photo checks need of an ICC profile: its description and how it maps test colours.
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

} // namespace shrinkwell::ColourProfile
