#pragma once
// Marks the still of a re-encoded Live Photo as this program's copy: the image is copied as it is,
// with one XMP property added (shrinkwell:Copy = "Pressbloom"), and the copy is checked before it
// takes its place.
#include "tools/Toolchain.h"

#include <filesystem>

namespace shrinkwell::LivePhotoPipeline {

inline constexpr const char* markNamespace = "http://ns.pressbloom.app/shrinkwell/1.0/";

// Writes the marked copy of `source` to `to` (replacing a file there) with ExifTool, never
// re-encoding the pixels. The copy must open as an image of the source's kind, keep the source's
// Live Photo identifier (or lack of one) and differ from the source; otherwise nothing is left
// at `to` or beside it. Throws LivePhotoError::photoNotMarked; CancelledError passes through.
void markPhoto(const Toolchain& tools, const std::filesystem::path& source, const std::filesystem::path& to);

// The ExifTool configuration that declares the mark's XMP namespace under the prefix "shrinkwell".
const std::string& markConfig();

} // namespace shrinkwell::LivePhotoPipeline
