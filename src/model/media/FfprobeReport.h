#pragma once
// Reads ffprobe's JSON report (-show_entries format=...:stream=...:stream_side_data=... -of json)
// into a ProbeResult. Photos (a still-image container) and cover pictures (attached pictures, with
// stream_disposition=attached_pic) are no video stream: such a report has no video codec and no size. Pure: the caller runs ffprobe and passes the file's size on disk, used when
// the report has no size. A report without streams, or one that is not an object, gives empty and
// zero fields; nothing here throws.
#include "model/media/ProbeResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell::FfprobeReport {

ProbeResult parse(const Json& report, std::optional<std::int64_t> sizeOnDisk);

// ffprobe's demuxers for single pictures: "image2", "image2pipe", "png_pipe", "tiff_pipe", ...
bool isStillImageContainer(const std::string& formatName);

// The value readers, also useful on their own. Each takes a member that may be absent (null).
// A number, or a string that is wholly a floating-point literal.
std::optional<double> readDouble(const Json* value);
// An integer number, the integer part of another number, or a string of an optional sign and digits.
std::optional<std::int64_t> readInt64(const Json* value);
// "30000/1001" as a quotient, else the text as a number; 0 when unreadable.
double readFrameRate(const Json* value);

// Readers of a stream's "side_data_list".
std::optional<int> dolbyVisionProfile(const Json& stream);
std::optional<int> dolbyVisionCompatibility(const Json& stream);
std::optional<bool> dolbyVisionFlag(const std::string& member, const Json& stream);
int rotation(const Json& stream);
std::optional<std::string> ambientViewingEnvironment(const Json& stream);

} // namespace shrinkwell::FfprobeReport
