#pragma once
// The enumerations of the settings, with the raw strings stored data holds.
#include "runtime/RawEnum.h"


namespace shrinkwell {

// The enumerations of the settings, reused by profiles, transcodes and jobs.
// Raw strings equal the case names; they are what the settings store and the records keep.

// The hardware HEVC encoder (VAAPI here) keeps the raw value "videotoolbox" that stored data holds.
enum class Encoder { libx265, hardware };
SHRINKWELL_RAW_ENUM(Encoder, {Encoder::libx265, "libx265"}, {Encoder::hardware, "videotoolbox"})

enum class SpeedMode { maximum, balanced, fast, custom };
SHRINKWELL_RAW_ENUM(SpeedMode, {SpeedMode::maximum, "maximum"}, {SpeedMode::balanced, "balanced"},
                    {SpeedMode::fast, "fast"}, {SpeedMode::custom, "custom"})

enum class ResolutionFilter { aboveFullHD, fullHD, all };
SHRINKWELL_RAW_ENUM(ResolutionFilter, {ResolutionFilter::aboveFullHD, "aboveFullHD"},
                    {ResolutionFilter::fullHD, "fullHD"}, {ResolutionFilter::all, "all"})

enum class AudioMode { copy, aac };
SHRINKWELL_RAW_ENUM(AudioMode, {AudioMode::copy, "copy"}, {AudioMode::aac, "aac"})

enum class CollisionPolicy { uniqueName, skip, overwrite };
SHRINKWELL_RAW_ENUM(CollisionPolicy, {CollisionPolicy::uniqueName, "uniqueName"},
                    {CollisionPolicy::skip, "skip"}, {CollisionPolicy::overwrite, "overwrite"})

} // namespace shrinkwell
