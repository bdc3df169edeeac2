#pragma once
// Reads every video frame's Dolby Vision RPU straight from the samples of a movie file, through
// its sample table, and digests it: the fast reading of a file's Dolby Vision frames.
#include "platform/mp4/MovieStructure.h"
#include "video/dolbyvision/DolbyVisionFrame.h"
#include "video/dolbyvision/TimeBase.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace shrinkwell::DolbyVisionContainerReader {

struct Result {
    std::vector<DolbyVisionFrame> frames; // sample-table (decode) order
    TimeBase timeBase;
};

// Whether a frame's digest covers its extension-block lines as well as its main lines.
enum class ExtensionBlocks { excluded, included };

// Throws the sample table's and the decoder's errors; no partial result.
Result read(const std::filesystem::path& file, ExtensionBlocks extensionBlocks);

// The RBSP of the RPU of one length-prefixed sample, or nothing when its last non-empty NAL unit
// is not an RPU (type 62, layer 0, temporal id 0) following at least one other unit. Throws
// MovieSampleTable::ReadError when a NAL unit runs past the sample. The sample must lie inside
// `file`.
std::optional<std::vector<std::uint8_t>> lastRPU(ByteView file, std::int64_t offset, std::int64_t size,
                                                 int lengthSize);

// The RPU NAL unit of one length-prefixed sample as it is stored (header and emulation prevention
// kept), under the same rule as lastRPU.
std::optional<ByteView> lastRPUUnit(ByteView sample, int lengthSize);

// The bytes with HEVC emulation-prevention bytes (the 03 of 00 00 03) removed.
std::vector<std::uint8_t> unescaped(ByteView bytes);

} // namespace shrinkwell::DolbyVisionContainerReader
