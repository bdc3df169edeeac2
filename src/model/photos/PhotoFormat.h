#pragma once
// The file format of a still photo, worked out from its type identifier and file name.
#include "runtime/RawEnum.h"

#include <string>
#include <string_view>

namespace shrinkwell {

enum class PhotoFormat { jpeg, png, heic, tiff, raw, gif, other };
SHRINKWELL_RAW_ENUM(PhotoFormat, {PhotoFormat::jpeg, "jpeg"}, {PhotoFormat::png, "png"},
                    {PhotoFormat::heic, "heic"}, {PhotoFormat::tiff, "tiff"}, {PhotoFormat::raw, "raw"},
                    {PhotoFormat::gif, "gif"}, {PhotoFormat::other, "other"})

// "JPEG", "PNG", "HEIC", "TIFF", "RAW", "GIF", "Other".
std::string displayName(PhotoFormat format);

// From a type identifier such as "public.jpeg"; `other` when no rule matches.
PhotoFormat photoFormatFromUti(std::string_view uti);
// From the extension of a file name or path; `other` when there is none or it is unknown.
PhotoFormat photoFormatFromFilename(std::string_view filename);
// The identifier decides; the file name only when the identifier gives `other`.
PhotoFormat photoFormatOf(std::string_view uti, std::string_view filename);

} // namespace shrinkwell
