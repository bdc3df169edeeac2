/*
 * Compares a finished copy with its source and collects what differs, going from cheap checks to
 * costly ones: probed properties, then track structure, then stream timings, then the Dolby Vision
 * data of the frames. A finding does not stop the later checks, so one run can report several. The
 * frames of both files are read either from their containers or with ffprobe, never one each way,
 * and both ways end in the same comparison. retimedTo tells that comparison whether the copy was
 * meant to have a lower frame rate.
 */
#include "video/dolbyvision/DolbyVisionValidation.h"

#include "platform/mp4/MovieStructure.h"
#include "runtime/Cancellation.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Text.h"
#include "video/dolbyvision/DolbyVisionComparison.h"
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/dolbyvision/DolbyVisionFrameReading.h"
#include "video/dolbyvision/StreamTiming.h"

#include <algorithm>

namespace shrinkwell::DolbyVisionValidation {

namespace {

using DolbyVisionContainerReader::ExtensionBlocks;

std::string numberOrNone(const std::optional<int>& value) { return value ? std::to_string(*value) : "none"; }

// The remainder keeps the sign of the dividend in C++, so negative angles need the extra turn: -90
// becomes 270 and 450 becomes 90. Angles that differ by full turns then compare equal.
int inTurn(int degrees) {
    int r = degrees % 360;
    return r < 0 ? r + 360 : r;
}

// The version without a rate is called when the copy keeps the source's frame rate, so that "not
// retimed" needs no special number.
std::vector<std::string> compare(const std::vector<DolbyVisionFrame>& source, TimeBase sourceTimeBase,
                                 const std::vector<DolbyVisionFrame>& output, TimeBase outputTimeBase,
                                 std::optional<double> rate) {
    return rate ? DolbyVisionComparison::errors(source, sourceTimeBase, output, outputTimeBase, *rate)
                : DolbyVisionComparison::errors(source, sourceTimeBase, output, outputTimeBase);
}

} // namespace

std::optional<double> retimedTo(const TranscodeConfig& config, const ProbeResult& sourceInfo) {
    // Settings that keep a special kind of video, or that have no output settings, never count as
    // retimed, even if the source's rate is high.
    if (config.keeps || !config.output) return std::nullopt;
    auto target = config.output->frameRateTarget(sourceInfo.frameRate);
    if (!target) return std::nullopt;
    return target->value();
}

void validate(const Transcoder& transcoder, const std::filesystem::path& source,
              const std::filesystem::path& destination, const ProbeResult& s, const ProbeResult& d,
              const DolbyVisionExpectation& expectation, ValidationReport& report,
              const TranscodeProgressHandler& onProgress, std::stop_token token) {
    auto error = [&](std::string text) { report.errors.push_back(std::move(text)); };
    // Two absent values are equal and pass. A value lost on the way is an error, shown for example
    // as "8 -> none".
    if (s.dolbyVisionProfile != d.dolbyVisionProfile)
        error("Dolby Vision profile not preserved: " + numberOrNone(s.dolbyVisionProfile) + " -> " +
              numberOrNone(d.dolbyVisionProfile));
    if (s.dolbyVisionCompatibilityID != d.dolbyVisionCompatibilityID)
        error("Dolby Vision compatibility ID not preserved: " + numberOrNone(s.dolbyVisionCompatibilityID) + " -> " +
              numberOrNone(d.dolbyVisionCompatibilityID));
    if (d.dolbyVisionRPUPresent != true) error("Dolby Vision configuration does not declare RPU");
    if (d.dolbyVisionBLPresent != true || d.dolbyVisionELPresent != false)
        error("Dolby Vision configuration declares unexpected layers");
    if (inTurn(s.rotation) != inTurn(d.rotation))
        error("rotation not preserved: " + std::to_string(s.rotation) + "° -> " + std::to_string(d.rotation) + "°");

    const auto tracks = MovieStructure::tracks(destination);
    std::vector<std::string> present, missing;
    // Keys are gathered over all mebx tracks, so it does not matter which track holds an expected
    // key. Keys beyond the expected ones are not reported.
    for (const auto& t : tracks)
        if (t.sampleEntryType == "mebx") present.insert(present.end(), t.metadataKeys.begin(), t.metadataKeys.end());
    for (const auto& key : expectation.metadataKeys)
        if (std::find(present.begin(), present.end(), key) == present.end()) missing.push_back(key);
    if (!missing.empty()) error("timed metadata missing: " + joined(missing, ", "));
    for (const auto& problem : TimedMetadataMuxer::referenceProblems(tracks)) error("invalid track reference: " + problem);

    auto video = std::find_if(tracks.begin(), tracks.end(), [](const MovieTrack& t) { return t.handlerType == "vide"; });
    // This is a warning and not an error, since the copy still plays. It needs a known sync sample
    // count and more than 300 samples: one sync sample in 301 frames warns, in 300 it does not.
    if (video != tracks.end() && video->syncSampleCount && *video->syncSampleCount <= 1 && video->sampleCount > 300)
        report.warnings.push_back("only " + std::to_string(*video->syncSampleCount) + " sync sample in " +
                                  std::to_string(video->sampleCount) + " frames — seeking may be slow");

    // Both timings are read before any frame data, so a failure here throws before the long frame
    // comparison starts.
    auto sourceTimings = StreamTiming::read(transcoder.tools, source, token);
    auto copyTimings = StreamTiming::read(transcoder.tools, destination, token);
    for (auto& problem : DolbyVisionComparison::audioProblems(sourceTimings, copyTimings,
                                                              transcoder.config.maxDurationDifference.count()))
        error(std::move(problem));

    reportProgress(onProgress, "Checking Dolby Vision frames", std::nullopt);
    const auto rate = retimedTo(transcoder.config, s);
    // Any failure of the container reading only switches to ffprobe.
    auto original = readOrAbsent([&] { return DolbyVisionContainerReader::read(source, ExtensionBlocks::included); });
    // The copy's container is not read when the original's already failed, because the result
    // could not be used.
    auto copy = original ? readOrAbsent([&] { return DolbyVisionContainerReader::read(destination, ExtensionBlocks::included); })
                         : std::nullopt;
    // The container reads take no stop token, so a cancellation made meanwhile is noticed here,
    // before the comparison or the slower ffprobe passes.
    checkCancelled(token);
    // Container frames are compared using the time bases that came with them, not the probed ones
    // used below.
    if (original && copy) {
        for (auto& text : compare(original->frames, original->timeBase, copy->frames, copy->timeBase, rate)) error(text);
        return;
    }

    // ffprobe's frames need the probed time bases. Without both, the missing comparison is itself
    // reported as an error, so the copy does not pass unchecked.
    auto sourceTimeBase = TimeBase::parse(s.videoTimeBase), copyTimeBase = TimeBase::parse(d.videoTimeBase);
    if (!sourceTimeBase || !copyTimeBase) {
        error("could not read video time base to compare Dolby Vision frames");
        return;
    }
    auto a = DolbyVisionFrameReading::readDolbyVisionFrames(transcoder, source, *sourceTimeBase, s.duration,
                                                            "Checking Dolby Vision of the original", onProgress, token);
    auto b = DolbyVisionFrameReading::readDolbyVisionFrames(transcoder, destination, *copyTimeBase, d.duration,
                                                            "Checking Dolby Vision of the copy", onProgress, token);
    // Frames without a timestamp are an error in either file, but the comparison of the collected
    // frames still follows.
    if (a.untimed > 0 || b.untimed > 0)
        error("frames without timestamps: " + std::to_string(a.untimed) + " in the original, " + std::to_string(b.untimed) +
              " in the copy");
    for (auto& text : compare(a.frames, *sourceTimeBase, b.frames, *copyTimeBase, rate)) error(text);
}

} // namespace shrinkwell::DolbyVisionValidation
