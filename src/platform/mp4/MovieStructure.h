#pragma once
// A movie file's boxes and tracks, read without decoding anything.
#include "runtime/Error.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shrinkwell {

using ByteView = std::span<const std::uint8_t>;

// One track of a movie file as its boxes describe it; nothing is decoded.
struct MovieTrack {
    std::int64_t trackID = 0;
    std::string handlerType;
    std::string sampleEntryType;
    std::vector<std::string> metadataKeys;
    std::map<std::string, std::vector<std::int64_t>> references;
    std::int64_t sampleCount = 0;
    std::int64_t timescale = 0;
    std::optional<std::int64_t> syncSampleCount;
    std::optional<double> duration; // seconds shown, edit list included (the track header's)

    bool operator==(const MovieTrack&) const = default;
};

// Reads the box structure of MP4 and QuickTime files. Every operation is a pure function of the
// file's bytes; damaged boxes end the walk of their level instead of failing or over-reading.
namespace MovieStructure {

struct Box {
    std::string type;
    ByteView payload;          // a view into the buffer that was walked
    std::uint32_t rawType = 0; // the type bytes as a number (item lists index by it)
};

class ReadError : public Error {
public:
    enum class Kind { unreadable, noMovieBox };
    ReadError(Kind kind, std::string fileName);
    Kind kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }

private:
    Kind kind_;
    std::string fileName_;
};

// The movie box is held in memory while it is parsed; one larger than this is refused as
// unreadable rather than allocated (real movie boxes are a few megabytes at most).
inline constexpr std::uint64_t maxMovieBoxBytes = 256ull << 20;

// Big-endian readers; the caller has checked that the field lies inside the buffer.
std::uint32_t uint32(ByteView data, std::size_t at);
std::uint64_t uint64(ByteView data, std::size_t at);
std::string fourCC(ByteView data, std::size_t at);

// The boxes that fill a buffer, in order; a damaged box ends the walk and hides what follows it.
std::vector<Box> children(ByteView data);
// The first child of the given type, if any.
std::optional<Box> firstChild(ByteView data, std::string_view type);

// The payload of the first top-level "moov", found by reading only the top-level box headers.
struct MovieBox {
    std::vector<std::uint8_t> payload;
    std::uint64_t fileSize = 0;
    // The box runs past the end of the file: what is there is parsed, but the file is incomplete.
    bool cutShort = false;
};
MovieBox movieBox(const std::filesystem::path& file);
// The same scan over a file already in memory; `name` is used in the errors.
MovieBox movieBox(ByteView fileBytes, const std::string& name);

std::vector<MovieTrack> tracks(const std::filesystem::path& file);
// The same, where an unreadable structure counts as a movie without tracks.
std::vector<MovieTrack> tracksOrNone(const std::filesystem::path& file);
std::vector<MovieTrack> tracks(ByteView moovPayload);

// Key names declared in a timed-metadata ("mebx") sample entry, namespaces dropped.
std::vector<std::string> metadataKeys(ByteView sampleEntryPayload);

// One movie-level QuickTime metadata item: identifier ("mdta/" + key), the well-known data type of
// its first value (1 is UTF-8 text, 2 UTF-16) and that value's bytes.
struct MetadataItem {
    std::string identifier;
    std::uint32_t dataType = 0;
    std::vector<std::uint8_t> value;
};
// The items of moov/udta/meta, then of moov/meta, each in item-list order.
std::vector<MetadataItem> metadataItems(ByteView moovPayload);

// Movie-level QuickTime metadata (moov/meta, or moov/udta/meta, with keys and ilst): identifier
// ("mdta/" + key) to the raw bytes of its first value; a later item replaces an earlier one.
std::map<std::string, std::vector<std::uint8_t>> metadataValues(ByteView moovPayload);
// Empty when the file cannot be read.
std::map<std::string, std::vector<std::uint8_t>> metadataValues(const std::filesystem::path& file) noexcept;

} // namespace MovieStructure
} // namespace shrinkwell
