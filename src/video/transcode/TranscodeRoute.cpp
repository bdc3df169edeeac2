// The routes of one transcode: probe, resolution filter, hardware refusal or fallback, x265 encode.
#include "video/transcode/Transcoder.h"

#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "tools/AppleMediaCheck.h"
#include "tools/MediaProbe.h"
#include "video/transcode/CopyChecks.h"
#include "video/movie/MovieStructure.h"
#include "video/transcode/TimedMetadataPlan.h"

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

void report(const TranscodeProgressHandler& onProgress, std::string message, std::optional<double> fraction) {
    if (onProgress) onProgress(TranscodeProgress{std::move(message), fraction});
}

// Ignoring the error lets this run when there is no file, and inside a catch block without
// replacing the exception being handled.
void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// Lets validation go on when a file's structure cannot be read: the checks then get an empty list
// instead of the whole validation ending in an exception.
std::vector<MovieTrack> tracksOrNone(const fs::path& file) {
    try {
        return MovieStructure::tracks(file);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Both routes write to a temporary path derived from `output`, and `finish` gets both paths at the
// end. With libx265 chosen there is one attempt; otherwise hardware is tried first and x265 takes
// over when that is refused or fails.
ValidationReport Transcoder::transcode(const fs::path& source, const fs::path& output,
                                       const TranscodeProgressHandler& onProgress, std::stop_token token) const {
    const fs::path temporary = partialPath(output);
    // A bare file name has no parent path, and there is then no folder to create.
    if (!output.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(output.parent_path(), ec);
        if (ec) throwFileError("create the folder", output.parent_path(), ec.value());
    }
    // Clears what an interrupted earlier run may have left under the same name.
    removeQuietly(temporary);
    try {
        ProbeResult info = MediaProbe{tools}.probe(source, token);
        if (info.width <= 0 || info.height <= 0) throw TranscodeError::noResolution();
        // The resolution filter counts only when the settings name no output of their own.
        if (!config.output) {
            switch (info.scalingDecision(config.resolutionFilter)) {
            case ScalingDecision::notSelectedWithinFullHD: throw TranscodeError::alreadyFullHD();
            case ScalingDecision::notSelectedAboveFullHD: throw TranscodeError::largerThanFullHDNotSelected();
            default: break;
            }
        }
        // When x265 was the choice from the start, its errors go out as they are, not wrapped as a
        // failed retry.
        if (config.encoder == Encoder::libx265) {
            auto result = transcodeWithFFmpeg(source, output, temporary, info, onProgress, token);
            result.actualEncoder = Encoder::libx265;
            return result;
        }

        // The hardware encoder, unless the source or settings need the software route; a refusal
        // or a failed hardware copy falls back to x265 and says why.
        std::optional<std::string> reason = config.nativeFallbackReason(info);
        if (!reason) {
            try {
                auto hardware = transcodeNative(source, temporary, info, onProgress, token);
                // A hardware copy that was made but did not pass its checks is not an exception.
                // Its errors, say "a" and "b", become the reason "a, b" for the fallback.
                if (hardware.errors.empty()) {
                    finish(hardware, temporary, output);
                    return hardware;
                }
                std::string joined;
                for (const auto& e : hardware.errors) joined += (joined.empty() ? "" : ", ") + e;
                reason = joined;
            } catch (const CancelledError&) {
                // Comes before the general handler so that a cancel ends the job instead of
                // starting the x265 encode.
                throw;
            } catch (const std::exception& e) {
                reason = e.what();
            }
        }
        // The x265 route writes to the same temporary path, so a rejected hardware copy has to go
        // first.
        removeQuietly(temporary);
        // Catches a stop request that came in during the hardware attempt without surfacing as a
        // cancel, before a long encode begins.
        checkCancelled(token);
        // `reason` is set on every path to this point: by the settings check, the joined errors or
        // the exception text. A successful hardware copy has already returned.
        const std::string fallback = "Using libx265 instead of Hardware (VAAPI): " + *reason;
        report(onProgress, fallback, std::nullopt);
        try {
            // A measured quality belongs to the size-limited route, which is not built yet; the
            // plain x265 route makes the copy meanwhile.
            auto result = transcodeWithFFmpeg(source, output, temporary, info, onProgress, token);
            // Placed first, so the change of encoder is read before the warnings about the copy
            // itself.
            result.warnings.insert(result.warnings.begin(), fallback);
            result.actualEncoder = Encoder::libx265;
            return result;
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& e) {
            // The error keeps both causes: why hardware was not used and why x265 then failed.
            throw TranscodeError::softwareRetryFailed(fallback, e.what());
        }
    } catch (...) {
        // Whatever went wrong, no half-made copy stays beside the output.
        removeQuietly(temporary);
        // Rethrows the same exception, so callers can still tell a cancel from a failure.
        throw;
    }
}

ValidationReport Transcoder::transcodeNative(const fs::path&, const fs::path&, const ProbeResult&,
                                             const TranscodeProgressHandler&, std::stop_token) const {
    throw TranscodeError::unsupported("hardware encoding is not available in this version");
}

// Everything up to `finish` works on `temporary`: encode, add the original's other tracks, copy
// metadata, set dates, validate. The order matters, since each step builds on the file that the
// one before it left.
ValidationReport Transcoder::transcodeWithFFmpeg(const fs::path& source, const fs::path& output, const fs::path& temporary,
                                                 const ProbeResult& info, const TranscodeProgressHandler& onProgress,
                                                 std::stop_token token) const {
    if (info.keepsDolbyVision())
        throw TranscodeError::unsupported("Keeping Dolby Vision 8.4 in a software copy is not available in this version; "
                                          "the original was left unchanged.");
    report(onProgress, "Encoding", 0.0);
    HDR10Metadata hdr10;
    // Only PQ video (smpte2084) has its HDR10 metadata read; for other transfers the struct goes
    // to the encoder arguments with its default values.
    if (info.colorTransfer == "smpte2084") hdr10 = hdr10Metadata(source, token);
    auto arguments = ffmpegArguments(source, temporary, info, hdr10);
    auto run = runEncoder(arguments, info.duration, "Encoding", onProgress, token);
    if (run.exitCode != 0) {
        removeQuietly(temporary);
        throw TranscodeError::ffmpegFailed(run.exitCode);
    }

    CarriedMetadata carried;
    if (config.keeps == VideoKind::cinematic) {
        report(onProgress, "Assembling Cinematic", 1.0);
        if (!tools.mp4box) throw TranscodeError::mp4boxMissing(Shell::hasBundledTools());
        throw TranscodeError::unsupported("Keeping Cinematic depth tracks is not available in this version; the "
                                          "original was left unchanged.");
    } else {
        // Has to come before the metadata and dates are copied, because carrying tracks can
        // replace the file at `temporary` with a newly assembled one.
        carried = carryTimedMetadata(temporary, source, onProgress, token);
    }
    if (audioNeedsConversion(info))
        carried.notes.push_back(info.audioCodec + " audio cannot be kept in a QuickTime movie; it was converted to AAC");

    report(onProgress, "Copying metadata", 1.0);
    copyMetadata(source, temporary, token);
    writeSearchMarker(temporary, token);
    // Dates come after the other writes, since a later change to the file would give it a new
    // modification time.
    copyFileDates(source, temporary);

    report(onProgress, "Validating", 1.0);
    // Passing the keys that were really carried keeps tracks already dropped with a note from
    // being reported again as errors.
    auto result = validate(source, temporary, std::nullopt, carried.keys, onProgress, token);
    result.warnings.insert(result.warnings.begin(), carried.notes.begin(), carried.notes.end());
    finish(result, temporary, output);
    return result;
}

// Gathers facts about both files, then runs every check and collects the problems in the report
// instead of stopping at the first. A probe that throws still ends the validation.
ValidationReport Transcoder::validate(const fs::path& source, const fs::path& destination,
                                      const std::optional<DolbyVisionExpectation>& dolbyVision,
                                      const std::optional<std::vector<std::string>>& timedMetadataKeys,
                                      const TranscodeProgressHandler& onProgress, std::stop_token token) const {
    MediaProbe probe{tools};
    CopyFacts facts;
    facts.source = probe.probe(source, token);
    facts.copy = probe.probe(destination, token);
    facts.sourceMetadata = probe.metadata(source, token);
    facts.copyMetadata = probe.metadata(destination, token);
    facts.sourceSize = fileSize(source);
    facts.copySize = fileSize(destination);
    const ProbeResult& s = facts.source;
    const ProbeResult& d = facts.copy;

    ValidationReport r = compareCopy(facts, dolbyVision.has_value());
    auto error = [&](std::string text) { r.errors.push_back(std::move(text)); };
    // The checks for a kind of video run only when the settings ask to keep one.
    if (config.keeps)
        for (auto& text : kindProblems(*config.keeps, source, destination, s, d, token)) error(text);
    for (auto& text : CopyChecks::ambientViewingProblems(s, d)) error(text);

    const auto sourceTracks = tracksOrNone(source);
    const auto destinationTracks = tracksOrNone(destination);
    // A lowered frame rate changes the frame count on purpose.
    bool frameRateLowered = !config.keeps && config.output && config.output->frameRateTarget(s.frameRate);
    // If 60 frames per second are lowered to 30, about half the frames are gone, and comparing
    // counts would reject a good copy. When a video kind is kept, the counts are compared whatever
    // the output settings say.
    if (!frameRateLowered)
        if (auto text = CopyChecks::frameCountProblem(source, destination, sourceTracks, destinationTracks)) error(*text);
    if (!dolbyVision) {
        // No list at all means the plan is made again from the original and everything it would
        // carry is expected. An empty list is different: it means nothing was carried, so no key
        // is required.
        auto expectedKeys =
            timedMetadataKeys ? *timedMetadataKeys : TimedMetadataPlan::keys(TimedMetadataPlan::make(sourceTracks).carried);
        if (auto text = CopyChecks::timedMetadataProblem(expectedKeys, destinationTracks)) error(*text);
    }

    if (onProgress) onProgress({"Checking playback", std::nullopt});
    // Whether sound is expected is judged by the original's audio codec, not by the copy's.
    for (auto& text : AppleMediaCheck::problems(destination, !s.audioCodec.empty(), token)) error(text);
    return r;
}

} // namespace shrinkwell
