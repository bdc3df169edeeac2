/*
 * Encodes one stretch of a video, with sound, for side-by-side viewing. make picks the route: a
 * hardware profile with a measured level first searches for a quality on this stretch, then
 * hardwareExcerpt or ffmpegExcerpt writes the output. A hardware failure other than a cancel falls
 * through to ffmpegExcerpt, after a new search if the found quality was a hardware one. On the
 * ffmpeg route a Dolby Vision source takes extra steps in a work folder: encode, cut the source's
 * metadata, carry the RPUs, then mux into the output.
 */
#include "video/estimate/ComparisonExcerpt.h"

#include "runtime/Cancellation.h"
#include "runtime/Numbers.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "tools/MediaProbe.h"
#include "video/estimate/EstimateError.h"
#include "video/estimate/MeasuredChoice.h"
#include "video/estimate/SampleTimedMetadata.h"
#include "video/dolbyvision/DolbyVisionRPUCarrier.h"
#include "video/dolbyvision/DolbyVisionValidation.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/Transcoder.h"

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// The handler may be empty, and calling an empty std::function throws.
void send(const CompressionEstimator::NoteHandler& onNote, const std::string& note) {
    if (onNote) onNote(note);
}

// someFrames also covers a carry in which no frame got an RPU; an empty optional from carryRPUs
// means there is no carried file to use.
enum class RPUs { someFrames, everyFrame };

// Gives the encoded stretch the RPUs of the movie it was cut from (the cut segment, whose times
// start where the excerpt's do); nothing when they cannot be carried.
std::optional<RPUs> carryRPUs(const fs::path& from, const fs::path& encoded, const fs::path& destination,
                              const TranscodeConfig& config, const ProbeResult& info, std::stop_token token) {
    const auto result = readOrAbsent([&] {
        return DolbyVisionRPUCarrier::carry(from, encoded, destination, DolbyVisionValidation::retimedTo(config, info), token);
    });
    if (!result) return std::nullopt;
    // The frame count must be above zero, since 0 of 0 frames would otherwise count as every
    // frame.
    return result->frames > 0 && result->framesWithRPU == result->frames ? RPUs::everyFrame : RPUs::someFrames;
}

} // namespace

std::string ComparisonExcerpt::choiceNote(const QualityChoice& choice) {
    return "Preview uses " + choice.knob.title() + ", chosen for this excerpt (VMAF " + fixedDecimal(choice.shownVMAF(), 1) +
           ", target " + fixedDecimal(choice.target.vmaf, 0) + "). The full video gets its own setting.";
}

fs::path ComparisonExcerpt::make(const fs::path& source, const ProbeResult& info, const EncodingProfile& profile,
                                 Seconds start, Seconds length, const fs::path& output,
                                 const CompressionEstimator::NoteHandler& onNote, std::stop_token token) const {
    // An older excerpt at this path goes first, so it cannot be taken for the result of this run.
    removeQuietly(output);
    const media::TimeRange range{start, length};
    CompressionEstimator::SampleRoute route = estimator_.sampleRoute(info, profile);
    std::optional<QualityKnob> knob;
    const TranscodeConfig config = estimator_.configuration(profile);
    // Only hardware profiles are searched here; an x265 profile keeps the quality already in its
    // configuration, and knob stays empty.
    if (config.measuredQuality && profile.encoder == Encoder::hardware) {
        const auto measured = MeasuredChoice::find(estimator_, source, info, profile, range, nullptr, token);
        send(onNote, choiceNote(measured.choice));
        // The search may settle on x265 even where sampleRoute allowed hardware, so its route and
        // note replace the earlier ones.
        route = {measured.choice.route == QualityRoute::native, measured.note};
        knob = measured.choice.knob;
    }
    if (!route.native) {
        if (route.note) send(onNote, *route.note);
        try {
            ffmpegExcerpt(source, info, profile, start, length, knob, output, onNote, token);
        } catch (...) {
            removeQuietly(output); // what a failed encode left is no excerpt to show
            throw;
        }
        return output;
    }
    try {
        hardwareExcerpt(source, info, profile, range, knob, output, token);
    } catch (const CancelledError&) {
        // Handled apart from other errors so that a cancel ends the call instead of starting an
        // x265 encode.
        removeQuietly(output);
        throw;
    } catch (const std::exception& e) {
        removeQuietly(output);
        // A stop request can surface as some other error from the export; checking the token here
        // keeps it from being reported as a reason to use x265.
        checkCancelled(token);
        send(onNote, std::string("Using x265: ") + e.what());
        // A knob of another kind, or none, passes unchanged to ffmpegExcerpt.
        if (knob && knob->kind == QualityKnob::Kind::hardware) {
            // A hardware quality means nothing to x265: measure this excerpt again on x265 so that
            // the excerpt shows the setting its note names.
            const Transcoder encoder = estimator_.transcoder(config);
            const FrameSize size = encoder.x265Arguments().targetSize(info);
            // The target is set for the frame size x265 will write, which may differ from the
            // source's.
            const QualityTarget target = QualityTarget::forLevel(*config.measuredQuality, size.width, size.height);
            const QualityChoice x265 =
                estimator_.chooseQuality(encoder, source, info, QualityRoute::x265, target, range, nullptr, token);
            send(onNote, choiceNote(x265));
            knob = x265.knob;
        }
        ffmpegExcerpt(source, info, profile, start, length, knob, output, onNote, token);
    }
    return output;
}

void ComparisonExcerpt::hardwareExcerpt(const fs::path& source, const ProbeResult& info, const EncodingProfile& profile,
                                        const media::TimeRange& range, const std::optional<QualityKnob>& knob,
                                        const fs::path& output, std::stop_token token) const {
    const TranscodeConfig config = estimator_.configuration(profile);
    const Transcoder encoder = estimator_.transcoder(config);
    const FrameSize size = encoder.x265Arguments().targetSize(info);
    // The default rate is the bitrate a hardware job would get, turned from kilobits into bits:
    // 8000 becomes 8000000.
    NativeVideoExporter::RateControl rate =
        NativeVideoExporter::BitRate{static_cast<std::int64_t>(HardwareExport::bitrateKbps(info, config, size) * 1000)};
    // A measured hardware quality replaces the bitrate altogether; the encoder gets one or the
    // other.
    if (knob && knob->kind == QualityKnob::Kind::hardware) rate = NativeVideoExporter::Quality{knob->value};
    estimator_.exportHardwareSample(encoder, info, {source, output, size, range, HardwareExport::Tracks::all, rate}, token);
    // The export can finish without an error and still lack the Dolby Vision configuration, so the
    // written file is probed. The throw makes the caller fall back to x265.
    if (info.keepsDolbyVision() && !MediaProbe{estimator_.tools}.probe(output, token).keepsDolbyVision())
        throw EstimateError::sampleFailed("missing Dolby Vision configuration");
}

void ComparisonExcerpt::ffmpegExcerpt(const fs::path& source, const ProbeResult& info, const EncodingProfile& profile,
                                      Seconds start, Seconds length, const std::optional<QualityKnob>& knob,
                                      const fs::path& output, const CompressionEstimator::NoteHandler& onNote,
                                      std::stop_token token) const {
    const bool dolbyVision = info.keepsDolbyVision();
    // Checked before the encode, because the muxing step at the end needs mp4box and the encoding
    // time would be lost.
    if (dolbyVision && !estimator_.tools.mp4box) throw TranscodeError::mp4boxMissing(Shell::toolFolderShipsTools());
    ScratchFolder scratch(estimator_.workspace.temporaryDirectory(), "PreviewDV-");
    // A Dolby Vision encode is only an intermediate and stays in the work folder; any other encode
    // is the finished excerpt and goes straight to output.
    const fs::path encoded = dolbyVision ? scratch / "encoded.mov" : output;

    const TranscodeConfig config = estimator_.configuration(profile);
    Transcoder encoder = estimator_.transcoder(config);
    if (knob) {
        // The profile may name the hardware encoder, but this route runs ffmpeg, so a measured
        // knob also switches the encoder to x265.
        encoder.config.encoder = Encoder::libx265;
        // Both CRF fields are set so that the measured value applies whether the source is SDR or
        // HDR.
        if (knob->kind == QualityKnob::Kind::crf) encoder.config.sdrCRF = encoder.config.hdrCRF = knob->crfValue();
        else encoder.config.videoQuality = knob->value;
    }
    const auto run = estimator_.encodeSample(encoder, source, info, start, length, encoded,
                                            CompressionEstimator::SampleAudio::keep, token);
    EncoderOutput::require(run, encoded, [&] { return EstimateError::sampleFailed(CompressionEstimator::failureTail(run)); });
    if (!dolbyVision) return;

    // Cut with the same start and length as the encode, so that the metadata tracks and RPUs
    // belong to the encoded frames.
    const auto metadata = SampleTimedMetadata::cut(estimator_.tools, source, start, length, scratch.path(), token);
    if (metadata.note) send(onNote, *metadata.note);
    TimedMetadataMuxer::Carried carried;
    try {
        // The encoder writes no RPUs: the stretch's own are carried into its frames, and the
        // excerpt declares Dolby Vision only when every frame got one.
        const auto rpus = carryRPUs(metadata.source, encoded, scratch / "encoded-rpu.mov", encoder.config, info, token);
        // Without carried RPUs the plain encode is muxed. An empty rpus also compares unequal to
        // everyFrame, so that excerpt is not declared Dolby Vision.
        carried = estimator_.transcoder(config).muxer().mux(rpus ? scratch / "encoded-rpu.mov" : encoded, metadata.source,
                                                            metadata.tracks, {},
                                                            rpus == RPUs::everyFrame ? KeepsDolbyVision::yes : KeepsDolbyVision::no,
                                                            output, scratch.path(), token);
    } catch (const CancelledError&) {
        // Rethrown as it is; the handler below would turn a cancel into a failed sample.
        throw;
    } catch (const std::exception& e) {
        throw EstimateError::sampleFailed(std::string("Dolby Vision assembly failed: ") + e.what());
    }
    if (!carried.notes.empty()) send(onNote, carried.notes.front());
}

} // namespace shrinkwell
