/*
 * Cuts one stretch of a movie with MP4Box and lists the scene-illuminance tracks found in the cut.
 * cut() reads the original through a temporary link in the scratch folder, plans the carried
 * tracks from the resulting segment and filters them with sceneIlluminance(). When no cut can be
 * made, it returns the original with an empty track list.
 */
#include "video/estimate/SampleTimedMetadata.h"

#include "runtime/Numbers.h"
#include "runtime/Paths.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "tools/Shell.h"
#include "video/transcode/TimedMetadataPlan.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

const std::string sceneIlluminanceKey = "com.apple.quicktime.scene-illuminance";

bool isSceneIlluminance(const std::string& key) {
    // The dot is part of the prefix, so a longer key that merely begins with the same letters does
    // not match.
    return key == sceneIlluminanceKey || key.rfind(sceneIlluminanceKey + ".", 0) == 0;
}

} // namespace

std::string SampleTimedMetadata::linkName(const fs::path& original) {
    const std::string ext = Paths::extension(original.filename().string());
    return "cut-source." + (ext.empty() ? std::string("mov") : ext);
}

std::vector<MovieTrack> SampleTimedMetadata::sceneIlluminance(const std::vector<MovieTrack>& carried) {
    std::vector<MovieTrack> kept;
    // The empty check is needed because all_of is true for an empty range, which would let a track
    // without keys through. One foreign key excludes the whole track.
    for (const auto& track : carried)
        if (!track.metadataKeys.empty() &&
            std::all_of(track.metadataKeys.begin(), track.metadataKeys.end(), isSceneIlluminance))
            kept.push_back(track);
    return kept;
}

SampleTimedMetadata SampleTimedMetadata::cut(const Toolchain& tools, const fs::path& original, Seconds start,
                                             Seconds length, const fs::path& scratch, std::stop_token token) {
    // Without MP4Box or a link this is returned with no note; the note is added when a cut was
    // tried and failed.
    SampleTimedMetadata fallback{original, {}, std::nullopt};
    if (!tools.mp4box) return fallback;
    const fs::path link = scratch / linkName(original);
    const fs::path segment = scratch / "segment.mov";
    // A link left from an earlier cut would make create_symlink fail.
    removeQuietly(link);
    std::error_code ec;
    // The target is made absolute because a relative one would be resolved from the scratch
    // folder, where the link lives.
    fs::create_symlink(fs::absolute(original, ec), link, ec);
    if (ec) return fallback;
    struct Unlink {
        fs::path link;
        ~Unlink() { removeQuietly(link); }
    } unlink{link};

    const auto tracks = readOrAbsent([&] {
        // MP4Box takes start and end, not start and length: a start of 12.5 s and a length of 2 s
        // become "12.500:14.500".
        const auto run = Shell::run(*tools.mp4box,
                                    {"-noprog", "-splitx", fixedDecimal(start.count(), 3) + ":" + fixedDecimal((start + length).count(), 3),
                                     link.string(), "-out", segment.string()},
                                    {}, token);
        // Thrown so that a failed run and an unreadable segment both end as an absent value below.
        if (run.exitCode != 0) throw std::runtime_error(run.errorText());
        return MovieStructure::tracks(segment);
    });
    if (!tracks) {
        fallback.note = "Apple timed metadata could not be cut for the sample; brightness may differ";
        return fallback;
    }
    // The tracks were read from the segment, so the segment and not the original must be named as
    // their source.
    return {segment, sceneIlluminance(TimedMetadataPlan::make(*tracks).carried), std::nullopt};
}

} // namespace shrinkwell
