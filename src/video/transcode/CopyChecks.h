#pragma once
// Comparisons of a copy with its original that need no tool: each finding is a short text.
#include "model/media/ProbeResult.h"
#include "platform/image/Bitmap.h"
#include "platform/mp4/MovieStructure.h"
#include "platform/mp4/TrackHeaders.h"
#include "platform/photos/FileFacts.h"

namespace shrinkwell {

namespace CopyChecks {

// Transfer, primaries and matrix after filling in what a player assumes for absent tags.
struct ColourTags {
    std::string transfer, primaries, matrix;
    static ColourTags of(const ProbeResult& probe);
};
// 84 for profile 8 with compatibility 4, else the profile; none without a profile.
std::optional<int> dolbyVisionNumber(const ProbeResult& probe);

std::vector<std::string> colourProblems(const ProbeResult& source, const ProbeResult& output);
std::vector<std::string> ambientViewingProblems(const ProbeResult& source, const ProbeResult& output);
// Reads the sample tables only when the track frame counts differ, to allow for a frame that an
// edit list shows only in part.
std::optional<std::string> frameCountProblem(const std::filesystem::path& source, const std::filesystem::path& destination,
                                             const std::vector<MovieTrack>& sourceTracks,
                                             const std::vector<MovieTrack>& destinationTracks);
// The first video and the first sound track of the copy each shown as long as the original's,
// within one frame (`frameSeconds`); a finding per track that is not.
std::vector<std::string> trackDurationProblems(const std::vector<MovieTrack>& sourceTracks,
                                               const std::vector<MovieTrack>& copyTracks, double frameSeconds);
// Each track of the copy with the dates, language and handler name of the original's track of the
// same kind and place among its kind; a finding per fact that differs.
std::vector<std::string> trackHeaderProblems(const std::vector<TrackHeaders>& source, const std::vector<TrackHeaders>& copy);
// "video", "sound", "subtitle", "metadata", "timecode"… for a handler type; an unknown one quoted.
std::string trackKindName(const std::string& handlerType);
// The copy's tracks kind by kind (video, sound, subtitles, metadata, timecode…): as many of each
// kind as the original has, less its `excused` tracks (left out on purpose, with a note); a finding
// per kind the copy has fewer of. Hint tracks describe only the original's layout and are not counted.
std::vector<std::string> trackListProblems(const std::vector<MovieTrack>& source, const std::vector<MovieTrack>& copy,
                                           const std::vector<MovieTrack>& excused);
// The expected timed-metadata keys that no "mebx" track of the copy declares, once each, sorted.
std::optional<std::string> timedMetadataProblem(const std::vector<std::string>& expectedKeys,
                                                const std::vector<MovieTrack>& copyTracks);
// The capture date and zone of the copy as the library's import reads them, against the
// original's: the same instant within two seconds, in the same zone.
std::optional<std::string> libraryDateProblem(const photos::FileFacts& source, const photos::FileFacts& copy);
// The first frames of the original and of the copy as a player shows them (turned, any size): the
// copy's picture is not closer to the original's turned by a quarter or upside down than to it
// upright, and has the original's shape within 2 percent. A finding when it turned or its sides
// swapped; none for pictures too plain to tell a turn by.
std::optional<std::string> firstFrameProblem(const Bitmap& original, const Bitmap& copy);
// Packet times compared relative to each file's first packet.
std::optional<std::string> frameTimingProblem(std::vector<double> original, std::vector<double> copy, double tolerance);

} // namespace CopyChecks
} // namespace shrinkwell
