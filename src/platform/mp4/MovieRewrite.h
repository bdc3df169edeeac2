#pragma once
// Rewrites the movie box of a movie in place (a track reference added, track headers taken from
// another movie), moving the chunk offsets when the movie box precedes the media data.
#include "platform/mp4/HeaderFields.h"
#include "platform/mp4/SourceMovie.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::MovieAssembler {

struct OffsetShift {
    std::uint64_t movedFrom = 0; // chunk offsets at or past this move...
    std::int64_t shift = 0;      // ...by this many bytes
};

struct ReferenceEdit {
    std::int64_t from = 0, to = 0;
    std::string type;
};

// The headers of a source track that a copy's track takes over.
struct HeaderSource {
    std::optional<HeaderFields> tkhd, mdhd;
    std::optional<ByteView> hdlr;
};

// The boxes that fill a buffer exactly, or nothing when a damaged box would hide what follows.
std::optional<std::vector<MovieStructure::Box>> wholeChildren(ByteView data);
// The headers a copy's track takes over from the source track `trak`.
HeaderSource headerSource(ByteView trak);
// The movie box with `edit`'s reference added and the chunk offsets moved.
std::vector<std::uint8_t> movieWithReference(ByteView moov, const ReferenceEdit& edit, const OffsetShift& shift);
// The movie box with the n-th track taking the headers `sources` holds for n, and the chunk offsets moved.
std::vector<std::uint8_t> movieWithHeaders(ByteView moov, const std::map<std::size_t, HeaderSource>& sources,
                                           const OffsetShift& shift);
// The Keys list (a metadata box with a key table) under moov/udta, if there is one.
std::optional<MovieStructure::Box> userDataKeys(ByteView moov);
// The movie box with that Keys list moved out of the user data to a movie-level metadata box in
// QuickTime's form, and the chunk offsets moved.
std::vector<std::uint8_t> movieWithKeysAtMovieLevel(ByteView moov, const OffsetShift& shift);
// Rewrites the movie box of a movie in place with what `build` makes of it, moving the chunk
// offsets when the movie box precedes the media data. The file is left as it was when the new
// movie box is the same.
void replaceMovieBox(const std::filesystem::path& moviePath,
                     const std::function<std::vector<std::uint8_t>(ByteView moov, const OffsetShift&)>& build,
                     const SourceMovie& movie);

} // namespace shrinkwell::MovieAssembler
