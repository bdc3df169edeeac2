// Chooses and runs the routes of one transcode: probe, resolution filter, hardware refusal or
// fallback, x265 encode.
#include "video/transcode/Transcoder.h"

#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/MadePaths.h"
#include "runtime/NotPlaced.h"
#include "runtime/ScratchFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Text.h"
#include "runtime/Uuid.h"
#include "tools/MediaProbe.h"
#include "platform/mp4/MovieStructure.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/MeasuredHardwareExport.h"
#include "video/quality/SizeLimitedRoute.h"
#include "video/dolbyvision/DolbyVisionRoute.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/FFmpegProgress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Takes one video from probe to finished copy. transcode() picks a route. The hardware route hands
// its checked copy back to be placed and falls through to x265 when it is refused or fails, while
// the ffmpeg route carries, validates and places its own copy. Work goes into a partial file
// beside the output, and place() and finish() move it to its final name only after validation. The
// exception types steer control: cancellation, a refused placing and a failed move pass straight
// through, so that none of them starts a second encode.
fs::path withExtension(const fs::path& output, const char* extension) {
    fs::path p = output;
    p.replace_extension(extension);
    return p;
}

} // namespace

fs::path Transcoder::partialPath(const fs::path& output) {
    // Only the last extension is replaced, so the partial file stays in the output's folder and
    // can later be renamed without crossing file systems. The name is noted before the file
    // exists.
    fs::path partial = withExtension(output, ("." + makeUuid().substr(0, 8) + ".partial.mov").c_str());
    MadePaths::noteMade(partial, MadePaths::Kind::file);
    return partial;
}
// The library adds the missing dot: "Clip.mov" gives "Clip.FAILED.mov". The name is fixed for each
// output, unlike a partial name.
fs::path Transcoder::rejectedPath(const fs::path& output) { return withExtension(output, "FAILED.mov"); }

void Transcoder::finish(const ValidationReport& report, const fs::path& temporary, const fs::path& output,
                        Placing placing) {
    std::error_code ec;
    // A report with errors never touches the output. The copy moves to the rejected name instead,
    // taking the place of a rejected copy left there by an earlier run.
    if (!report.errors.empty()) {
        const fs::path rejected = rejectedPath(output);
        fs::remove(rejected, ec);
        fs::rename(temporary, rejected, ec);
        return;
    }
    // A file another run put at the name while this copy was made is never replaced: the move fails.
    if (placing == Placing::keepExisting) {
        AtomicFile::moveNoReplace(temporary, output);
        return;
    }
    // The partial file lies beside the output, so one rename replaces an older output atomically.
    fs::rename(temporary, output, ec);
    if (ec) throwFileError("put the copy in place at", output, ec.value());
}

void Transcoder::place(const ValidationReport& report, const fs::path& temporary, const fs::path& output) const {
    const bool clean = report.errors.empty();
    // The callback hears only of clean copies, and before the move, while the copy still has its
    // temporary name. A rejected copy goes straight to finish().
    if (clean && beforePlacing) {
        try {
            beforePlacing(temporary, output);
        } catch (const CancelledError&) {
            // Cancellation keeps its own type, because the handlers in transcode() must tell it
            // from a refusal by the caller.
            throw;
        } catch (const std::exception& e) {
            // The wrapper type is what stops the hardware route from treating the caller's refusal
            // as a failed export and encoding again.
            throw PlacingRefused(e.what());
        }
    }
    try {
        finish(report, temporary, output, placing);
    } catch (const std::exception& e) {
        // Only a clean copy that could not take its name becomes NotPlaced. The callback runs
        // before the throw, while the partial file has not yet been removed by the handler in
        // transcode().
        if (!clean) throw;
        if (notPlaced) notPlaced(temporary, output);
        throw NotPlaced(output, e);
    }
}

ShellResult Transcoder::runGoverned(const fs::path& executable, const std::vector<std::string>& arguments,
                                    Shell::RunOptions options, std::stop_token token) const {
    // The launch handler fills the token and detach empties it. The mutex guards that handover, as
    // the handler is called by the shell rather than by this method.
    std::mutex mutex;
    std::optional<EncoderGovernor::Token> attached;
    options.qualityOfService = config.qualityOfService;
    // A longer deadline from the caller is kept, and a shorter one is raised to the encode
    // deadline.
    options.deadline = std::max(options.deadline, Shell::encodeDeadline);
    // A launch handler passed in by the caller is dropped here, even when there is no governor.
    options.onLaunch = nullptr;
    if (governor) {
        options.onLaunch = [&](std::shared_ptr<ProcessControl> control) {
            auto t = governor->attach(std::move(control));
            std::lock_guard lock(mutex);
            attached = t;
        };
    }
    auto detach = [&] {
        std::optional<EncoderGovernor::Token> t;
        {
            std::lock_guard lock(mutex);
            // Taking the token out under the lock makes a second call do nothing. The governor
            // itself is called after the lock is released, just as attach is called before it is
            // taken.
            t = std::exchange(attached, std::nullopt);
        }
        if (t) governor->detach(*t);
    };
    try {
        auto result = Shell::run(executable, arguments, options, token);
        detach();
        return result;
    } catch (...) {
        // The process must leave the governor on failure and cancellation too, or the governor
        // would go on holding a control for an encode that has ended.
        detach();
        throw;
    }
}

ShellResult Transcoder::runEncoder(const std::vector<std::string>& arguments, std::optional<Seconds> duration,
                                   const std::string& label, const TranscodeProgressHandler& onProgress,
                                   std::stop_token token) const {
    Shell::RunOptions options;
    options.onStandardOutputLine = [&](const std::string& line) {
        // Lines that yield no fraction are skipped. The callback captures this call's arguments by
        // reference, so it must not outlive the run.
        if (auto f = FFmpegProgress::fraction(line, duration)) reportProgress(onProgress, FFmpegProgress::message(label, *f), f);
    };
    return runGoverned(tools.ffmpeg, arguments, std::move(options), token);
}

std::vector<std::string> Transcoder::ffmpegArguments(const fs::path& source, const fs::path& output,
                                                     const ProbeResult& info, std::stop_token token) const {
    HDR10Metadata hdr10;
    // Only PQ sources are asked for HDR10 data, which saves a probe for the others; they pass an
    // empty value on to the command.
    if (info.colorTransfer == "smpte2084") hdr10 = HDR10Metadata::read(tools, source, token);
    return x265Arguments().command(source, output, info, MovieStructure::tracksOrNone(source), hdr10);
}

ValidationReport Transcoder::transcode(const fs::path& source, const fs::path& output,
                                       const TranscodeProgressHandler& onProgress, std::stop_token token,
                                       fs::path partial) const {
    if (!exiftoolSession) {
        // One ExifTool for the whole run: it starts once instead of for each read and write.
        Transcoder withSession = *this;
        // The session is set on a local copy because this method is const. The second call then
        // finds it and skips this branch, and it gets the caller's partial name unchanged.
        withSession.exiftoolSession = MetadataCarrier::openSession(tools);
        return withSession.transcode(source, output, onProgress, token, std::move(partial));
    }
    // The name is settled before the try block, so the handler at the end can remove the file
    // whichever route failed.
    const fs::path temporary = partial.empty() ? partialPath(output) : std::move(partial);
    // A bare file name has an empty parent path, which means the current folder and leaves nothing
    // to create.
    if (!output.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(output.parent_path(), ec);
        if (ec) throwFileError("create the folder", output.parent_path(), ec.value());
    }
    try {
        ProbeResult info = sourceProbe ? *sourceProbe : MediaProbe{tools}.probe(source, token);
        if (info.width <= 0 || info.height <= 0) throw TranscodeError::noResolution();
        // The resolution filter counts only when no output settings are given. With them, a source
        // of any resolution goes on to be encoded.
        if (!config.output) {
            switch (info.scalingDecision(config.resolutionFilter)) {
            case ScalingDecision::notSelectedWithinFullHD: throw TranscodeError::alreadyFullHD();
            case ScalingDecision::notSelectedAboveFullHD: throw TranscodeError::largerThanFullHDNotSelected();
            default: break;
            }
        }
        // When x265 was the chosen encoder, its errors leave as they are: there is no fallback
        // warning and no softwareRetryFailed wrapper.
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
                auto hardware = transcodeHardware(source, temporary, info, onProgress, token);
                // A hardware copy that fails validation is not placed, so it leaves no rejected
                // file behind. Its errors become the reason for the fallback.
                if (hardware.errors.empty()) {
                    place(hardware, temporary, output);
                    return hardware;
                }
                reason = joined(hardware.errors, ", ");
            } catch (const CancelledError&) {
                // This and the next two handlers must come before the general one, which would
                // turn the exception into a reason to encode again.
                throw;
            } catch (const PlacingRefused&) {
                throw;
            } catch (const NotPlaced&) {
                throw;
            } catch (const AdaptiveQualityError& e) {
                // A failed quality measurement, or a copy far below its target, would fail the
                // same way on x265.
                if (e.kind() != AdaptiveQualityError::Kind::keepOriginal) throw;
                reason = e.what();
            } catch (const std::exception& e) {
                reason = e.what();
            }
        }
        // The software route may write to this same name, so what the hardware attempt left is
        // cleared first. The check after it keeps a cancelled run from starting a long encode.
        removeQuietly(temporary);
        checkCancelled(token);
        const std::string fallback = "Using libx265 instead of Hardware (VAAPI): " + *reason;
        reportProgress(onProgress, fallback, std::nullopt);
        try {
            auto result = config.measuredQuality
                              ? SizeLimitedRoute(*this).transcode(source, output, info, *config.measuredQuality, onProgress, token)
                              : transcodeWithFFmpeg(source, output, temporary, info, onProgress, token);
            // Put in front, so the reason for the fallback is read before the notes and warnings
            // of the encode itself.
            result.warnings.insert(result.warnings.begin(), fallback);
            result.actualEncoder = Encoder::libx265;
            return result;
        } catch (const CancelledError&) {
            throw;
        } catch (const AdaptiveQualityError&) {
            throw;
        } catch (const PlacingRefused&) {
            throw;
        } catch (const NotPlaced&) {
            throw; // the encode did not fail: its good copy could not take its name
        } catch (const std::exception& e) {
            // The new error carries both sentences, why hardware was left and why x265 failed,
            // since the second alone would hide the first.
            throw TranscodeError::softwareRetryFailed(fallback, e.what());
        }
    } catch (...) {
        // Whatever went wrong, no half-made copy stays beside the output.
        removeQuietly(temporary);
        throw;
    }
}

ValidationReport Transcoder::transcodeHardware(const fs::path& source, const fs::path& temporary, const ProbeResult& info,
                                               const TranscodeProgressHandler& onProgress, std::stop_token token) const {
    // Cinematic and Dolby Vision sources never get here: the route table sends them to x265.
    if (config.keeps == VideoKind::cinematic)
        throw TranscodeError::unsupported("Cinematic depth and focus tracks require software assembly");
    media::HevcBackend encoder = media::HevcBackend::x265;
    std::optional<QualityOutcome> quality;
    // A measured level searches for its quality and brings back an outcome. Otherwise the export
    // runs once at the target size, with no outcome, and the metadata still has to be carried.
    if (config.measuredQuality) {
        // The measured export finishes its copies itself: metadata, search marker, file dates.
        auto measured = MeasuredHardwareExport(*this).run(source, temporary, info, *config.measuredQuality, onProgress, token);
        encoder = measured.encoder;
        quality = std::move(measured.outcome);
    } else {
        const std::string stage = "Encoding with Hardware (VAAPI)";
        reportProgress(onProgress, stage, 0.0);
        encoder = hardwareExport().run(source, temporary, info, x265Arguments().targetSize(info), std::nullopt,
                                       HardwareExport::Tracks::all, std::nullopt,
                                       [&](double f) { reportProgress(onProgress, stage, f); }, token);
    }
    checkCancelled(token);
    ValidationReport report;
    // The quality outcome doubles as the sign that the metadata is already in the copy. Without it
    // the copy goes through carryAndValidate(); with it only validation is left.
    if (!quality) {
        report = carryAndValidate(source, temporary, info, nullptr, std::nullopt, std::nullopt, onProgress, token);
    } else {
        reportProgress(onProgress, "Validating", 1.0);
        const UniqueFd held = TemporaryFiles::hold(temporary);
        report = validator().validate(source, temporary, std::nullopt, std::nullopt, onProgress, token);
    }
    checkCancelled(token);
    // "Hardware (VAAPI)" only when VAAPI really encoded; the in-process stand-in is x265.
    report.actualEncoder = encoder == media::HevcBackend::vaapi ? Encoder::hardware : Encoder::libx265;
    report.quality = quality;
    if (auto note = quality ? quality->note() : std::nullopt) report.warnings.push_back(*note);
    return report;
}

ValidationReport Transcoder::carryAndValidate(const fs::path& source, const fs::path& temporary, const ProbeResult& info,
                                              std::shared_ptr<const MediaMetadata> original,
                                              const std::optional<DolbyVisionExpectation>& dolbyVision,
                                              const std::optional<std::vector<std::string>>& timedMetadataKeys,
                                              const TranscodeProgressHandler& onProgress, std::stop_token token) const {
    CopyValidator check = validator();
    // Starting the playback check before the metadata step lets the two overlap, and validate()
    // receives the running check.
    check.playback = std::make_shared<SystemMediaCheck::Running>(temporary, !info.audioCodec.empty(), token);
    // The metadata is read once and shared: the validator compares against the same object that
    // the carrier writes from. A caller that has already read it saves this step.
    if (!original) original = std::make_shared<const MediaMetadata>(MediaProbe{tools, exiftoolSession}.metadata(source, token));
    check.sourceMetadata = original;
    MetadataCarrier carrier = metadataCarrier();
    carrier.original = original;
    reportProgress(onProgress, "Copying metadata", 1.0);
    carrier.carry(source, temporary, token);
    reportProgress(onProgress, "Validating", 1.0);
    // Checking a long copy leaves it unchanged for minutes: the hold tells a start-up sweep of
    // another process that the partial file is still in use.
    const UniqueFd held = TemporaryFiles::hold(temporary);
    return check.validate(source, temporary, dolbyVision, timedMetadataKeys, onProgress, token);
}

ValidationReport Transcoder::transcodeWithFFmpeg(const fs::path& source, const fs::path& output, const fs::path& temporary,
                                                 const ProbeResult& info, const TranscodeProgressHandler& onProgress,
                                                 std::stop_token token) const {
    // Dolby Vision leaves here for its own route, so nothing below has to deal with it.
    if (info.keepsDolbyVision()) return DolbyVisionRoute{*this}.transcode(source, output, temporary, info, onProgress, token);
    reportProgress(onProgress, "Encoding", 0.0);
    HDR10Metadata hdr10;
    if (info.colorTransfer == "smpte2084") hdr10 = HDR10Metadata::read(tools, source, token);
    const auto sourceTracks = MovieStructure::tracksOrNone(source);
    auto arguments = x265Arguments().command(source, temporary, info, sourceTracks, hdr10);
    // After a hardware attempt the partial copy's name was noted long before this encode makes it anew.
    MadePaths::noteRemade(temporary);
    // ExifTool starts and reads the original while the encoder runs.
    auto reading = std::async(std::launch::async, [&] { return MediaProbe{tools, exiftoolSession}.metadata(source, token); });
    auto run = runEncoder(arguments, info.duration, "Encoding", onProgress, token);
    try {
        // A full disk is the user's to fix, so it is told as such rather than as an exit code or as
        // a copy that lacks its movie box.
        EncoderOutput::require(run, temporary, [&] { return TranscodeError::ffmpegFailed(run.exitCode, source); });
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }

    TimedMetadataMuxer::Carried carried;
    // Both branches add tracks to the encoded file before the metadata is carried, and both return
    // the keys that validation looks for and the notes for the user.
    if (config.keeps == VideoKind::cinematic) {
        reportProgress(onProgress, "Assembling Cinematic", 1.0);
        carried = muxer().assembleCinematic(temporary, source, KeepsDolbyVision::no, token);
    } else {
        carried = muxer().carry(temporary, source, sourceTracks, onProgress, token);
    }
    if (X265Arguments::audioNeedsConversion(info))
        carried.notes.push_back(info.audioCodec + " audio cannot be kept in a QuickTime movie; it was converted to AAC");

    // get() waits for the reading to finish and rethrows its failure here, so a source with
    // unreadable metadata fails the route after the encode.
    auto result = carryAndValidate(source, temporary, info, std::make_shared<const MediaMetadata>(reading.get()),
                                   std::nullopt, carried.keys, onProgress, token);
    result.warnings.insert(result.warnings.begin(), carried.notes.begin(), carried.notes.end());
    // Unlike the hardware route, this one places its copy even when the report has errors, so
    // finish() keeps it under the rejected name and the report is returned instead of thrown.
    place(result, temporary, output);
    return result;
}

} // namespace shrinkwell
