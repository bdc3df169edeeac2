#pragma once
// An auxiliary image of a picture (depth, disparity, a matte, a gain map) as its container describes
// it, and the URNs of the kinds found outside HEIF's auxC boxes.
#include <cstdint>
#include <string>

namespace shrinkwell {

// An auxiliary image as its container describes it. `urn` is the HEIF auxiliary type (auxC); images
// found in other containers get the URN of the same kind, so one catalogue names them all.
struct AuxiliaryImage {
    std::string urn;
    std::string xmp;             // the image's own XMP, when it has one
    std::uint32_t itemId = 0;    // HEIF only
    bool carriable = false;      // true when our HEIF item code can copy it into a new file
};

// URNs of kinds found outside auxC boxes.
inline constexpr const char* isoGainMapUrn = "urn:iso:std:iso:ts:21496:-1";
// An Ultra HDR JPEG's gain map (an MPF picture described by Adobe's hdr-gain-map XMP) has no URN of
// its own: its XMP namespace names it.
inline constexpr const char* ultraHdrGainMapUrn = "http://ns.adobe.com/hdr-gain-map/";
inline constexpr const char* depthUrn = "urn:mpeg:hevc:2015:auxid:2";

} // namespace shrinkwell
