#pragma once
// Motion photos: a still whose file carries a short video after the picture, which phones play
// when the photo is held. A copy made from the picture alone would drop the video.
#include <filesystem>
#include <string>

namespace shrinkwell::MotionPhoto {

// True when the file says it is a motion photo (XMP GCamera:MotionPhoto or MicroVideo set to 1), or
// carries a video anyway: an "mpvd" box in a HEIF file, or a movie after a JPEG's end of image.
// `xmp` is the picture's own XMP packet. Never throws; an unreadable file is no motion photo.
bool embedsVideo(const std::filesystem::path& file, const std::string& xmp);

} // namespace shrinkwell::MotionPhoto
