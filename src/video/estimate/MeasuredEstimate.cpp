/*
 * Predicts the size of a copy whose setting is found by a quality search. run() lets
 * MeasuredChoice pick the setting, takes the video rate from that search or, in accurate mode,
 * from fresh samples encoded by sizeSample(), then adds the audio rate and has bytes() turn both
 * into a middle, a low and a high size. If the search already covered the whole clip, its rate is
 * used as it is and no further samples are made.
 */
#include "video/estimate/MeasuredEstimate.h"

#include "runtime/Cancellation.h"
#include "runtime/Numbers.h"
#include "runtime/ScratchFolder.h"
#include "video/estimate/MeasuredChoice.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/QualitySamples.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/Transcoder.h"

#include <algorithm>
#include <mutex>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

constexpr Seconds sizeSampleLength{2};

// Counts the search's probes for progress; the search may report from any thread.
class ProbeCounter {
public:
    // Returns the new count from inside the lock, so two threads reporting at once get different
    // numbers.
    int increment() {
        std::lock_guard guard(lock_);
        return ++value_;
    }

private:
    std::mutex lock_;
    int value_ = 0;
};

} // namespace

// For 60 s, 128 kbit/s of audio, 500000 video bytes per second and factor 1: 4000 + 128 = 4128
// kbit/s, or 516000 bytes per second, times 60 is 30960000, times 1.005 is 31114800, plus 49152
// gives 31163952. A value that does not fit in 64 bits yields 0.
std::int64_t MeasuredEstimate::bytes(Seconds duration, double audioKbps, double videoBytesPerSecond, double factor) {
    // Kept in this order on doubles so the result is reproducible to the byte.
    double value = factor * videoBytesPerSecond;
    value = value * 8;
    value = value / 1000;
    value = value + audioKbps;
    value = value * 1000;
    value = value * 0.125;
    value = duration.count() * value;
    value = value * 1.005;
    value = value + 49152;
    return truncatedInt64(value).value_or(0);
}

std::string MeasuredEstimate::note(const QualityChoice& choice) {
    const std::string screen = choice.target.screen == QualityTarget::Screen::uhd ? "4K screen" : "1080p screen";
    return choice.knob.title() + " on samples: VMAF " + fixedDecimal(choice.shownVMAF(), 1) + ", target " +
           fixedDecimal(choice.target.vmaf, 0) + " on a " + screen + ". Size is predicted from the same samples.";
}

// Encodes with the setting the search chose, on the route it chose, and without audio, so that the
// file's video bytes can be divided by time alone.
std::int64_t MeasuredEstimate::sizeSample(const Transcoder& encoder, const fs::path& source, const ProbeResult& info,
                                          const QualityChoice& choice, double start, const fs::path& file,
                                          std::stop_token token) const {
    const double realStart = QualitySamples::frameStart(source, start);
    if (choice.route == QualityRoute::native) {
        // The native exporter takes a hardware quality value; a knob of another kind would be read
        // on the wrong scale, so it is refused.
        if (choice.knob.kind != QualityKnob::Kind::hardware)
            throw AdaptiveQualityError::measurement("Unexpected setting " + choice.knob.title() + ".");
        estimator_.exportHardwareSample(encoder, info,
                                        {source, file, encoder.x265Arguments().targetSize(info),
                                         {Seconds(realStart), sizeSampleLength}, HardwareExport::Tracks::videoOnly,
                                         NativeVideoExporter::Quality{choice.knob.value}},
                                        token);
    } else {
        // A copy is changed, because the caller uses the same encoder for its next samples.
        Transcoder x265 = encoder;
        x265.config.encoder = Encoder::libx265;
        // Both CRFs get the chosen value, so it applies whether the source is encoded as SDR or
        // HDR.
        if (choice.knob.kind == QualityKnob::Kind::crf) x265.config.sdrCRF = x265.config.hdrCRF = choice.knob.crfValue();
        else x265.config.videoQuality = choice.knob.value;
        const auto run = estimator_.encodeSample(x265, source, info, Seconds(realStart), sizeSampleLength, file,
                                                 CompressionEstimator::SampleAudio::drop, token);
        // Checks the run before the file is measured, so a failed encode does not enter the total
        // as a small sample.
        EncoderOutput::require(run, file, [&] { return TranscodeError::ffmpegFailed(run.exitCode, source); });
    }
    return QualitySamples::videoBytes(file);
}

CompressionEstimate MeasuredEstimate::run(const fs::path& source, const ProbeResult& info, std::int64_t originalBytes,
                                          const EncodingProfile& profile, EstimateMode mode,
                                          const CompressionEstimator::ProgressHandler& onProgress,
                                          std::stop_token token) const {
    const Seconds duration = info.duration.value_or(Seconds::zero());
    std::vector<double> starts;
    // Stays empty in quick mode, and that emptiness later means the search's own rate is used.
    if (mode == EstimateMode::accurate) starts = EstimateMath::positions(duration, 10, sizeSampleLength);

    ProbeCounter counter;
    // A guess at how many probes the search needs, as a double so the division below is not cut to
    // an integer. In accurate mode the second probe reports 2 / 5 = 0.4; in quick mode the fourth
    // would report 1 and is held at 0.95, since 1 is kept for the end.
    const double expectedProbes = starts.empty() ? 4 : 5;
    const TranscodeProgressHandler searchProgress = [&](const TranscodeProgress& progress) {
        if (progress.message.rfind("Testing", 0) != 0 || !onProgress) return;
        onProgress(std::min(counter.increment() / expectedProbes, 0.95));
    };
    const MeasuredChoice measured = MeasuredChoice::find(estimator_, source, info, profile, std::nullopt, searchProgress, token);
    const QualityChoice& choice = measured.choice;
    std::vector<std::string> notes;
    if (measured.note) notes.push_back(*measured.note);

    // Rate and sample list start from the search and are replaced together when size samples are
    // encoded.
    double videoRate = choice.bytesPerSecond;
    std::vector<double> sampleKbps{choice.bytesPerSecond * 8 / 1000};
    if (!starts.empty() && !choice.wholeClip) {
        const Transcoder encoder = estimator_.transcoder(estimator_.configuration(profile));
        ScratchFolder scratch(estimator_.workspace.temporaryDirectory(), "Estimate-");
        std::int64_t total = 0;
        sampleKbps.clear();
        for (size_t i = 0; i < starts.size(); ++i) {
            checkCancelled(token);
            const fs::path file = scratch / ("size-" + std::to_string(i) + ".mov");
            // Deletes the sample at the end of its round, also when encoding throws, so that the
            // scratch folder holds one size sample at a time.
            struct Drop {
                fs::path file;
                ~Drop() { removeQuietly(file); }
            } drop{file};
            const std::int64_t bytes = sizeSample(encoder, source, info, choice, starts[i], file, token);
            total += bytes;
            // The 0.5 stands for division by the 2-second sample length and must change with
            // sizeSampleLength: 250000 bytes give 1000 kbit/s.
            sampleKbps.push_back(static_cast<double>(bytes) * 8 * 0.5 / 1000);
        }
        // Total bytes over total seconds: ten samples of 250000 bytes make 2500000 / 20 = 125000
        // bytes per second.
        videoRate = static_cast<double>(total) / (static_cast<double>(starts.size()) * sizeSampleLength.count());
    }

    const double audioKbps = estimator_.outputAudioKbps(source, info, profile, token);
    notes.push_back(note(choice));
    if (!choice.reachesTarget)
        notes.push_back("The target is not reached below the bitrate of the original; the copy keeps the best measured setting.");
    if (onProgress) onProgress(1);

    // The less was encoded, the wider the range: 3 percent for a whole clip, 10 for accurate
    // samples, 15 for quick ones. The spread scales the video rate alone, so a quick low size uses
    // 0.85 of the video and the full audio.
    const double spread = choice.wholeClip ? 0.03 : mode == EstimateMode::accurate ? 0.1 : 0.15;
    CompressionEstimate result;
    result.mode = mode;
    result.originalBytes = originalBytes;
    result.estimatedBytes = bytes(duration, audioKbps, videoRate, 1);
    result.lowBytes = bytes(duration, audioKbps, videoRate, 1 - spread);
    result.highBytes = bytes(duration, audioKbps, videoRate, 1 + spread);
    result.sampleCount = choice.wholeClip ? 1 : mode == EstimateMode::accurate ? static_cast<int>(starts.size()) : 4;
    result.sampleKbps = std::move(sampleKbps);
    result.audioKbps = audioKbps;
    result.isFullEncode = choice.wholeClip;
    result.notes = std::move(notes);
    result.createdAt = std::chrono::system_clock::now();
    return result;
}

} // namespace shrinkwell
