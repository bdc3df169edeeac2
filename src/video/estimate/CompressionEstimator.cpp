/*
 * Predicts the size of a compressed copy by encoding short stretches and scaling them up, and
 * supplies the encode steps that ComparisonExcerpt shares. estimate sends hardware profiles with a
 * measured level to MeasuredEstimate; for the rest it picks the stretches, encodes them one at a
 * time through encodeByRoute, and passes their bytes and seconds to EstimateMath with a separately
 * computed audio rate. encodeByRoute tries the hardware encoder where the route allows it and
 * repeats a failed sample with x265. The x265 samples come from the full ffmpeg command, which
 * sampleArguments cuts down to the stretch.
 */
#include "video/estimate/CompressionEstimator.h"

#include "runtime/Cancellation.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Unicode.h"
#include "tools/MediaProbe.h"
#include "video/dolbyvision/DolbyVisionRoute.h"
#include "video/estimate/ComparisonExcerpt.h"
#include "video/estimate/EstimateError.h"
#include "video/estimate/MeasuredEstimate.h"
#include "video/quality/QualityChooser.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/Transcoder.h"

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

using Arguments = std::vector<std::string>;

// Gives the end iterator when the value is absent, so callers check before they dereference or
// erase.
Arguments::iterator first(Arguments& list, const std::string& value) { return std::find(list.begin(), list.end(), value); }

// Removes the first `option` with the value after it; an option without a value stays.
void removeOption(Arguments& list, const std::string& option) {
    // The second check keeps the two-element erase from running past the end of the list.
    auto it = first(list, option);
    if (it != list.end() && it + 1 != list.end()) list.erase(it, it + 2);
}

// How many samples of what length a mode encodes, and how far its range reaches at least.
struct SamplePlan {
    int count;
    Seconds length;
    double minimumSpread;

    static SamplePlan of(EstimateMode mode) {
        // Quick mode encodes 15 seconds in all and takes clips of up to 18 seconds whole (3 * 5 *
        // 1.2); the other mode encodes 50 seconds and takes clips of up to 60 seconds whole.
        return mode == EstimateMode::quick ? SamplePlan{3, Seconds{5}, 0.12} : SamplePlan{10, Seconds{5}, 0.07};
    }
    // Short clips are encoded whole: samples would cover most of them anyway.
    bool wholeClip(Seconds duration) const { return count * length * 1.2 >= duration; }
};

const std::string hardwareRateNote =
    "Hardware (VAAPI) encodes at a target bitrate, so the size tracks the bitrate rather than the content.";

// Samples of one estimate often fall back for the same reason, which should be listed once.
void addOnce(std::vector<std::string>& notes, const std::string& note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

// Takes a JSON number, or a text that is a finite number from its first character to its last:
// "128000" is read, "128k" and "N/A" are not.
std::optional<double> number(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        const double parsed = std::strtod(text.c_str(), &end);
        // An empty text needs its own test: strtod stops at its start, which is also its end, and
        // would pass as a full read of 0.
        if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(parsed)) return parsed;
    }
    return std::nullopt;
}

// A size that cannot be read counts as 0 bytes instead of throwing.
std::int64_t fileBytes(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

} // namespace

std::optional<size_t> CompressionEstimator::indexOfPair(const std::string& first, const std::string& second,
                                                        const std::vector<std::string>& list) {
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i] == first && list[i + 1] == second) return i;
    return std::nullopt;
}

// With start 12.5 and length 5, "-i in.mov ... out.mov" becomes "-ss 12.500 -i in.mov -t 5.000 ...
// out.mov". A list without "-i" gets neither the seek nor the limit.
std::vector<std::string> CompressionEstimator::sampleArguments(const std::vector<std::string>& full, Seconds start,
                                                               Seconds length, SampleAudio audio) {
    Arguments list = full;
    removeOption(list, "-progress");
    if (auto input = first(list, "-i"); input != list.end()) {
        // A seek placed before "-i" applies to the input, so ffmpeg jumps to the stretch instead
        // of decoding everything ahead of it. A start of 0 needs none.
        if (start > Seconds::zero()) list.insert(input, {"-ss", fixedDecimal(start.count(), 3)});
        // Searched again because the insert above moves the elements and invalidates the old
        // iterator.
        input = first(list, "-i");
        // After the input path; a list ending in "-i" gets the limit at its end.
        const auto at = std::min<std::ptrdiff_t>(input - list.begin() + 2, static_cast<std::ptrdiff_t>(list.size()));
        list.insert(list.begin() + at, {"-t", fixedDecimal(length.count(), 3)});
    }
    if (audio == SampleAudio::drop) {
        // The pair is matched as a whole, since removing the first "-map" by name could drop the
        // video stream's mapping.
        if (auto pair = indexOfPair("-map", "0:a?", list)) list.erase(list.begin() + static_cast<std::ptrdiff_t>(*pair),
                                                                       list.begin() + static_cast<std::ptrdiff_t>(*pair) + 2);
        removeOption(list, "-c:a");
        removeOption(list, "-b:a");
        // The last argument is the output path, and ffmpeg applies output options only to a path
        // that follows them. An empty list has no last element to step back to.
        list.insert(list.empty() ? list.end() : list.end() - 1, "-an");
    }
    return list;
}

// Counts graphemes, not bytes, so the cut never lands inside a visible character. Of 1000
// characters it keeps those from index 700 on.
std::string CompressionEstimator::failureTail(const ShellResult& run) {
    // ffmpeg that said it succeeded has no error to quote.
    if (run.exitCode == 0) return "ffmpeg ended without writing a complete sample";
    const std::string text = run.errorText();
    const auto characters = graphemes(text);
    if (characters.size() <= 300) return text;
    // The pieces point into text, so the pointer difference is the byte offset of the first
    // character kept.
    const auto from = characters[characters.size() - 300].data() - text.data();
    return text.substr(static_cast<size_t>(from));
}

// Build configurations through this method: one taken straight from the profile would lack the
// estimator's own keeps value.
TranscodeConfig CompressionEstimator::configuration(const EncodingProfile& profile) const {
    TranscodeConfig config = profile.transcodeConfig(Seconds(0.25), std::nullopt);
    config.keeps = keeps;
    return config;
}

Transcoder CompressionEstimator::transcoder(const TranscodeConfig& config) const { return Transcoder{tools, config, nullptr}; }

CompressionEstimator::SampleRoute CompressionEstimator::sampleRoute(const ProbeResult& info,
                                                                   const EncodingProfile& profile) const {
    // x265 chosen by the profile carries no note; a note appears only when a hardware profile
    // cannot use the hardware encoder.
    if (profile.encoder == Encoder::libx265) return {};
    if (auto reason = configuration(profile).nativeFallbackReason(info)) return {false, "Using x265: " + *reason};
    return {true, std::nullopt};
}

double CompressionEstimator::outputAudioKbps(const fs::path& source, const ProbeResult& info,
                                             const EncodingProfile& profile, std::stop_token token) const {
    const Json report = Shell::runJSON(tools.ffprobe,
                                       {"-v", "error", "-select_streams", "a", "-show_entries",
                                        "stream=codec_name,bit_rate", "-of", "json", source.string()},
                                       token);
    std::vector<Json> streams;
    if (report.is_object() && report.contains("streams") && report["streams"].is_array())
        for (const auto& s : report["streams"])
            if (s.is_object()) streams.push_back(s);
    if (streams.empty()) return 0;

    // The audio arguments of the real encode decide between copying and re-encoding, so the
    // estimate follows the same choice as the job.
    const auto audio = transcoder(configuration(profile)).x265Arguments().audio(info);
    const bool copied = std::find(audio.begin(), audio.end(), "copy") != audio.end();
    double reencoded = 192;
    // The value after "-b:a" loses its "k" before it is read, so "128k" gives 128 kbit/s. A
    // missing or unreadable value leaves 192.
    if (auto rate = std::find(audio.begin(), audio.end(), "-b:a"); rate != audio.end() && rate + 1 != audio.end()) {
        std::string value = *(rate + 1);
        std::erase(value, 'k');
        reencoded = number(Json(value)).value_or(192);
    }
    double total = 0;
    for (const auto& s : streams) {
        const auto bitsPerSecond = s.contains("bit_rate") ? number(s["bit_rate"]) : std::nullopt;
        // Adds one rate per audio stream. Two copied streams, one reporting 256000 bit/s and one
        // reporting nothing, give 256 + 192 = 448; two streams re-encoded at 128 give 256.
        total += !copied ? reencoded : bitsPerSecond ? *bitsPerSecond / 1000 : 192;
    }
    return total;
}

QualityChoice CompressionEstimator::chooseQuality(const Transcoder& encoder, const fs::path& source,
                                                  const ProbeResult& info, QualityRoute route,
                                                  const QualityTarget& target,
                                                  std::optional<media::TimeRange> previewRange,
                                                  const TranscodeProgressHandler& onProgress,
                                                  std::stop_token token) const {
    // A search set by the caller replaces the chooser entirely, and the encoder argument then goes
    // unused.
    if (search) return search(source, info, route, target, previewRange, onProgress, token);
    return QualityChooser(encoder).choose(source, info, route, target, previewRange, onProgress, token);
}

void CompressionEstimator::exportHardwareSample(const Transcoder& encoder, const ProbeResult& info,
                                                const HardwareSample& sample, std::stop_token token) const {
    if (hardware) return hardware(sample, token);
    encoder.hardwareExport().run(sample.source, sample.destination, info, sample.size, sample.range, sample.tracks,
                                 sample.rate, nullptr, token);
}

ShellResult CompressionEstimator::encodeSample(const Transcoder& encoder, const fs::path& source,
                                               const ProbeResult& info, Seconds start, Seconds length,
                                               const fs::path& file, SampleAudio audio, std::stop_token token) const {
    // A Dolby Vision source is sampled with the arguments of its own route, as its copy would be.
    const auto full = info.keepsDolbyVision() ? DolbyVisionRoute{encoder}.arguments(source, file, info)
                                              : encoder.ffmpegArguments(source, file, info, token);
    Shell::RunOptions options;
    options.qualityOfService = QualityOfService::userInitiated;
    options.captureOutput = true;
    return Shell::run(tools.ffmpeg, sampleArguments(full, start, length, audio), options, token);
}

void CompressionEstimator::encodeByRoute(const Transcoder& encoder, const SampleRoute& route, const fs::path& source,
                                         const ProbeResult& info, Seconds start, Seconds length, const fs::path& file,
                                         std::vector<std::string>& notes, std::stop_token token) const {
    // Used both for the plain x265 route and as the fallback after a failed hardware sample. The
    // sound is dropped because estimate adds the audio rate on its own.
    auto withFFmpeg = [&] {
        const auto run = encodeSample(encoder, source, info, start, length, file, SampleAudio::drop, token);
        EncoderOutput::require(run, file, [&] { return EstimateError::sampleFailed(failureTail(run)); });
    };
    if (!route.native) {
        if (route.note) addOnce(notes, *route.note);
        return withFFmpeg();
    }
    try {
        const FrameSize size = encoder.x265Arguments().targetSize(info);
        const NativeVideoExporter::BitRate rate{
            static_cast<std::int64_t>(HardwareExport::bitrateKbps(info, encoder.config, size) * 1000)};
        // Video only, like the ffmpeg samples; sound in the file would be counted twice in the
        // estimate.
        exportHardwareSample(encoder, info,
                             {source, file, size, {start, length}, HardwareExport::Tracks::videoOnly, rate},
                             token);
        // A sample that lost its Dolby Vision configuration does not stand for the real copy, so
        // it counts as a failure and is made again by x265.
        if (info.keepsDolbyVision() && !MediaProbe{tools}.probe(file, token).keepsDolbyVision())
            throw EstimateError::sampleFailed("missing Dolby Vision configuration");
    } catch (const CancelledError&) {
        removeQuietly(file);
        throw;
    } catch (const std::exception& e) {
        // This sample only: the next one tries the hardware encoder again.
        removeQuietly(file);
        // Stops here if the failure came from a stop request, before a note is added or a second
        // encode begins.
        checkCancelled(token);
        addOnce(notes, std::string("Using x265: ") + e.what());
        withFFmpeg();
    }
}

CompressionEstimate CompressionEstimator::estimate(const fs::path& source, const ProbeResult& info,
                                                   std::int64_t originalBytes, const EncodingProfile& profile,
                                                   EstimateMode mode, const ProgressHandler& onProgress,
                                                   std::stop_token token) const {
    // Written as a negated comparison so that a NaN duration is refused along with zero and
    // negative ones.
    if (info.width < 1 || !info.duration || !(*info.duration > Seconds::zero())) throw EstimateError::noVideo();
    const Seconds duration = *info.duration;
    const TranscodeConfig config = configuration(profile);
    // A measured level on an x265 profile does not come here and is estimated from samples like
    // the others.
    if (profile.encoder == Encoder::hardware && config.measuredQuality)
        return MeasuredEstimate(*this).run(source, info, originalBytes, profile, mode, onProgress, token);

    ScratchFolder scratch(workspace.temporaryDirectory(), "Estimate-");
    const SamplePlan plan = SamplePlan::of(mode);
    const bool wholeClip = plan.wholeClip(duration);
    // A short clip becomes a single sample that starts at 0 and runs for the full duration.
    const std::vector<double> starts =
        wholeClip ? std::vector<double>{0.0} : EstimateMath::positions(duration, plan.count, plan.length);
    const Seconds length = wholeClip ? duration : plan.length;
    const SampleRoute route = sampleRoute(info, profile);
    const Transcoder encoder = transcoder(config);
    const MediaProbe probe{tools};

    std::vector<std::string> notes;
    std::vector<EstimateMath::Sample> samples;
    for (size_t i = 0; i < starts.size(); ++i) {
        checkCancelled(token);
        const fs::path file = scratch / ("sample-" + std::to_string(i) + ".mov");
        encodeByRoute(encoder, route, source, info, Seconds(starts[i]), length, file, notes, token);
        const ProbeResult sample = probe.probe(file, token);
        // The probed duration is preferred over the requested length, since the encoded stretch
        // can come out shorter or longer and the bytes must be divided by the time they really
        // cover.
        samples.push_back({fileBytes(file), sample.duration.value_or(length).count()});
        // Deleted as soon as it is measured, so the work folder does not fill up with one file per
        // sample.
        removeQuietly(file);
        // Reported after each finished sample: with three samples the steps are 1/3, 2/3 and 1.
        if (onProgress) onProgress(static_cast<double>(i + 1) / static_cast<double>(starts.size()));
    }

    const double audioKbps = outputAudioKbps(source, info, profile, token);
    const auto bytes = EstimateMath::estimate(samples, duration, audioKbps, originalBytes, plan.minimumSpread,
                                              wholeClip ? EstimateMath::Sampled::wholeClip : EstimateMath::Sampled::excerpts);
    // Added only when no sample left a note, because a fallback to x265 would make the statement
    // untrue for part of the samples.
    if (profile.encoder == Encoder::hardware && notes.empty()) notes.push_back(hardwareRateNote);

    CompressionEstimate result;
    result.mode = mode;
    result.originalBytes = originalBytes;
    result.estimatedBytes = bytes.mid;
    result.lowBytes = bytes.low;
    result.highBytes = bytes.high;
    result.sampleCount = static_cast<int>(samples.size());
    // Bytes to kbit/s: 2500000 bytes over 5 seconds give 4000. A sample without a duration is
    // listed as 0 instead of dividing by zero.
    for (const auto& s : samples)
        result.sampleKbps.push_back(s.seconds > 0 ? static_cast<double>(s.videoBytes) * 8 / s.seconds / 1000 : 0);
    result.audioKbps = audioKbps;
    result.isFullEncode = wholeClip;
    result.notes = std::move(notes);
    result.createdAt = std::chrono::system_clock::now();
    return result;
}

fs::path CompressionEstimator::preview(const fs::path& source, const ProbeResult& info, const EncodingProfile& profile,
                                       Seconds start, Seconds length, const fs::path& output, const NoteHandler& onNote,
                                       std::stop_token token) const {
    return ComparisonExcerpt(*this).make(source, info, profile, start, length, output, onNote, token);
}

} // namespace shrinkwell
