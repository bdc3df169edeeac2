#pragma once
// Slo-mo and Cinematic videos: how they are recognised and what a copy must keep of them.
#include "model/media/VideoKind.h"
#include "platform/mp4/MovieStructure.h"

#include <set>

namespace shrinkwell {

// "Slo-mo" or "Cinematic", as every text about a kind names it.
std::string title(VideoKind kind);

// A local movie is Cinematic when it has a depth track and the cinematic-video key; Slo-mo is
// never recognised from a file. None when the file cannot be read.
std::optional<VideoKind> videoKindOf(const std::filesystem::path& file);

// The movie metadata keys that mark each kind.
namespace VideoKindKeys {
const std::vector<std::string>& keys(VideoKind kind);
// The key without "mdta/com.apple.quicktime.", as texts show it.
std::string shortName(const std::string& key);
// Identifier to raw value of the movie-level metadata; empty when it cannot be read.
std::map<std::string, std::vector<std::uint8_t>> values(const std::filesystem::path& file);
} // namespace VideoKindKeys

namespace CinematicStructure {
// The auxiliary video tracks ("auxv"), the form depth tracks take.
std::vector<MovieTrack> auxiliaryTracks(const std::vector<MovieTrack>& tracks);
// What the copy lost of the original's depth and focus structure, in a fixed order.
std::vector<std::string> problems(const std::vector<MovieTrack>& source, const std::vector<MovieTrack>& copy);
} // namespace CinematicStructure

// How a Slo-mo or Cinematic item of the photo library is carried into a copy.
namespace VideoKindTransfer {
struct Mode {
    enum class Case { plain, unedited, edited, keptAsIs };
    Case kind = Case::plain;
    std::optional<VideoKind> videoKind; // unedited and edited
    std::string reason;                 // keptAsIs
    bool operator==(const Mode&) const = default;
};
inline constexpr std::uint64_t slomoSubtype = 0x20000;
inline constexpr std::uint64_t cinematicSubtype = 0x200000;
// Resource types an edited item may have and still be carried.
const std::set<int>& carriedTypes();
Mode mode(std::uint64_t subtypes, const std::set<int>& resourceTypes);
std::optional<std::string> subtypeIssue(VideoKind kind, std::uint64_t imported);
std::string failureMessage(VideoKind kind, const std::vector<std::string>& issues);
} // namespace VideoKindTransfer

} // namespace shrinkwell
