/*
 * Runs a loop in which the search proposes a value, the samples are encoded and scored at it, and
 * the result goes back as a probe until the search proposes nothing more. Sample positions are
 * fixed before the loop, so all settings are judged on the same frames. Within one setting, a
 * worker thread encodes sample i + 1 while the calling thread scores sample i. Both threads use
 * the same SampleWindows, at times at the same moment but for different indexes, so it has to
 * allow that.
 */
#include "video/quality/QualityChooser.h"

#include "runtime/Cancellation.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Uuid.h"
#include "runtime/WorkFolder.h"
#include "video/dolbyvision/DolbyVisionRoute.h"
#include "video/estimate/CompressionEstimator.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/QualitySamples.h"
#include "video/quality/SampleWindows.h"
#include "video/quality/VmafMeasurement.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/Transcoder.h"

#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// One sample encode running on a thread of its own while the previous sample is scored. Left
// unclaimed (an error or a cancellation elsewhere), it is stopped and its file deleted.
class PendingEncode {
public:
    // The outer token is chained to a stop source of its own, so the encode can be stopped either
    // by the caller's cancellation or by this object alone.
    PendingEncode(std::function<fs::path(std::stop_token)> encode, std::stop_token outer)
        : link_(outer, [this] { stop_.request_stop(); }) {
        std::packaged_task<fs::path(std::stop_token)> task(std::move(encode));
        result_ = task.get_future();
        // The lambda takes no stop token, so a stop request made by the jthread itself would not
        // reach the encode; only stop_ does.
        thread_ = std::jthread([task = std::move(task), token = stop_.get_token()]() mutable { task(token); });
    }
    ~PendingEncode() {
        // The future is no longer valid once wait has taken its result, even if that was an
        // exception. The file then belongs to the caller and must not be deleted here.
        if (!result_.valid()) return;
        stop_.request_stop();
        // The join comes before the file is removed, since a running encoder could still be
        // writing it.
        thread_.join();
        try {
            removeQuietly(result_.get());
        } catch (...) {
            // A failed or stopped encode has already removed its own file.
        }
    }
    // May be called once: a second join would throw. An exception from the encode is rethrown
    // here, on the waiting thread.
    fs::path wait() {
        thread_.join();
        return result_.get();
    }

private:
    // Declared before link_, whose callback runs inside its constructor when the outer token is
    // already stopped and then needs this source.
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> link_;
    std::future<fs::path> result_;
    // Declared last, so the thread is joined before the members above it are destroyed.
    std::jthread thread_;
};

// A sample command that reads a decoded window whole in place of its cut of the original.
std::vector<std::string> readingWindow(std::vector<std::string> args, const fs::path& window) {
    // Turns "-ss 12 -i source -t 2 …" into "-i window …", as the window already starts and ends
    // where the cut would. The part behind the input is erased first, because erasing in front of
    // it would invalidate the iterator. Arguments without an input are returned unchanged.
    auto input = std::find(args.begin(), args.end(), "-i");
    if (input == args.end() || input + 1 == args.end()) return args;
    *(input + 1) = window.string();
    if (input + 3 < args.end() && *(input + 2) == "-t") args.erase(input + 2, input + 4);
    if (input - args.begin() >= 2 && *(input - 2) == "-ss") args.erase(input - 2, input);
    return args;
}

// Works on the format's name, so yuv420p10le counts as ten-bit.
bool isTenBit(const ProbeResult& info) { return info.isHDR() || info.pixelFormat.find("10") != std::string::npos; }

} // namespace

std::vector<QualityChooser::Sample> QualityChooser::samples(Seconds duration, std::optional<media::TimeRange> previewRange) {
    if (previewRange) {
        // Takes the middle of the excerpt, at most 2 seconds: one of 5 seconds starting at 10
        // gives a sample starting at 10 + (5 − 2) × 0.5 = 11.5.
        const Seconds length = std::min(previewRange->duration, Seconds{2});
        return {{(previewRange->start + (previewRange->duration - length) * 0.5).count(), length.count()}};
    }
    // Four samples make 8 seconds, which must stay under 85 percent of the clip. A clip of 9
    // seconds is therefore used whole, while one of 10 seconds is sampled.
    auto starts = QualitySamples::starts(duration, 4, Seconds{2});
    if (!starts) return {{std::nullopt, duration.count()}};
    std::vector<Sample> list;
    for (double s : *starts) list.push_back({s, 2});
    return list;
}

double QualityChooser::startValue(QualityRoute route, const TranscodeConfig& config, const ProbeResult& info,
                                  const QualityTarget& target) {
    // The search axis grows with quality, hence the negated CRF. The target plays no part in this
    // start value.
    if (route == QualityRoute::x265) return -(info.isHDR() ? config.hdrCRF : config.sdrCRF);
    const bool deep = isTenBit(info);
    switch (target.level) {
    case QualityLevel::low: return deep ? 0.44 : 0.52;
    case QualityLevel::high:
        if (target.screen == QualityTarget::Screen::uhd) return deep ? 0.46 : 0.62;
        return deep ? 0.56 : 0.66;
    case QualityLevel::automatic:
    case QualityLevel::standard: break;
    }
    return deep ? 0.50 : 0.58;
}

QualitySearch QualityChooser::search(QualityRoute route, const QualityTarget& target, const ProbeResult& info) {
    QualitySearch search;
    search.target = target.vmaf - 0.9;
    search.scale = scaleFor(route);
    // An original of 100,000,000 bytes lasting 100 seconds gives a cap of 930,000 bytes per
    // second. Without a size and a positive duration no cap is set here and quality alone steers
    // the search.
    if (info.sizeBytes >= 1 && info.duration && *info.duration > Seconds::zero())
        search.maxBytesPerSecond = static_cast<double>(info.sizeBytes) / info.duration->count() * 0.93;
    return search;
}

std::vector<std::string> QualityChooser::x265SampleArguments(const fs::path& source, const ProbeResult& info,
                                                             const QualityKnob& knob, const Sample& sample,
                                                             const fs::path& file, std::stop_token token,
                                                             const std::optional<fs::path>& window) const {
    // A copy, because the encoder settings are changed for this sample and the shared transcoder
    // must keep its own.
    Transcoder encoder = transcoder_;
    encoder.config.encoder = Encoder::libx265;
    // Both CRFs are set, so the knob takes effect whether the command is built for SDR or HDR.
    if (knob.kind == QualityKnob::Kind::crf) encoder.config.sdrCRF = encoder.config.hdrCRF = knob.crfValue();
    else encoder.config.videoQuality = knob.value;
    // The real encode's command, so the sample has exactly its settings.
    const auto full = info.keepsDolbyVision() ? DolbyVisionRoute{encoder}.arguments(source, file, info)
                                              : encoder.ffmpegArguments(source, file, info, token);
    // A sample without a start is cut from 0 over its length, which is the whole clip.
    auto cut = CompressionEstimator::sampleArguments(full, Seconds(sample.start.value_or(0)), Seconds(sample.length),
                                                     CompressionEstimator::SampleAudio::drop);
    if (window) return readingWindow(std::move(cut), *window);
    // To the microsecond: the score starts at the sample's own first frame.
    if (auto seek = std::find(cut.begin(), cut.end(), "-ss"); seek != cut.end() && seek + 1 != cut.end() && sample.start)
        *(seek + 1) = SampleWindows::seekText(*sample.start);
    return cut;
}

fs::path QualityChooser::encodeSample(const fs::path& source, const ProbeResult& info, QualityRoute route,
                                      const QualityKnob& knob, const Sample& sample, size_t index,
                                      SampleWindows& windows, std::stop_token token) const {
    // Names are unique because one sample is still being scored while the next is written to the
    // same folder.
    const fs::path file = windows.folder() / (makeUuid() + ".mov");
    try {
        Transcoder encoder = transcoder_;
        if (route == QualityRoute::native) {
            std::optional<media::TimeRange> range;
            if (sample.start) range = media::TimeRange{Seconds(*sample.start), Seconds(sample.length)};
            encoder.hardwareExport().run(source, file, info, encoder.x265Arguments().targetSize(info), range,
                                         HardwareExport::Tracks::videoOnly,
                                         NativeVideoExporter::Quality{knob.value}, nullptr, token);
            // Decoded here, while the previous sample is scored; the score reads it.
            windows.window(index, sample.start, sample.length, token);
            return file;
        }
        Shell::RunOptions options;
        options.captureOutput = true;
        // The encode reads the window, so it has to exist before the command is built. When there
        // is none, the command cuts the sample from the source itself.
        const auto window = windows.window(index, sample.start, sample.length, token);
        const auto run = encoder.runGoverned(
            encoder.tools.ffmpeg, x265SampleArguments(source, info, knob, sample, file, token, window), options, token);
        EncoderOutput::require(run, file, [&] { return TranscodeError::ffmpegFailed(run.exitCode, source); });
        return file;
    } catch (...) {
        // A partial file is removed here because the caller gets an exception instead of its path;
        // PendingEncode relies on this.
        removeQuietly(file);
        throw;
    }
}

QualitySearch::Probe QualityChooser::measureSetting(const fs::path& source, const ProbeResult& info, QualityRoute route,
                                                    const QualityKnob& knob, QualityTarget::Screen screen,
                                                    const std::vector<Sample>& samples, SampleWindows& windows,
                                                    QualityTimings& timings, std::stop_token token) const {
    // The task refers to this function's arguments, so it must not outlive the call. The
    // destructor of pending sees to that by joining, also when scoring throws.
    auto encodeAsync = [&](size_t i) {
        return std::make_unique<PendingEncode>(
            [&, i](std::stop_token stop) { return encodeSample(source, info, route, knob, samples[i], i, windows, stop); },
            token);
    };
    const VmafMeasurement measurement(transcoder_);
    // Without samples nothing is started, the loop is skipped and the check for compared frames
    // below throws.
    std::unique_ptr<PendingEncode> pending = samples.empty() ? nullptr : encodeAsync(0);
    std::int64_t frames = 0, bytes = 0;
    double weighted = 0, seconds = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        checkCancelled(token);
        const PhaseTimer waited;
        // Ties the sample file to this pass of the loop, so it is deleted after scoring and also
        // when scoring throws.
        struct Drop {
            fs::path file;
            ~Drop() { removeQuietly(file); }
        } drop{pending->wait()};
        pending.reset();
        timings.sampleEncoding += waited.elapsed();
        // The next sample encodes while this one is scored.
        if (i + 1 < samples.size()) pending = encodeAsync(i + 1);

        const PhaseTimer measuring;
        // The window exists once its sample's encode has returned.
        const auto window = windows.window(i, samples[i].start, samples[i].length, token);
        // A window begins at the sample's first frame and needs no offset; the source has to be
        // read from the sample's start.
        const VMAFScore score =
            window ? measurement.score(*window, drop.file, info, screen, std::nullopt, sampleSubsample, token)
                   : measurement.score(source, drop.file, info, screen, samples[i].start, sampleSubsample, token);
        timings.sampleMeasuring += measuring.elapsed();
        frames += score.frames;
        // Weighted by frames, so that 30 frames at 96 and 60 at 93 give 94 and not the plain mean
        // of 94.5.
        weighted += score.mean * score.frames;
        bytes += QualitySamples::videoBytes(drop.file);
        seconds += samples[i].length;
    }
    if (frames < 1 || !(seconds > 0)) throw AdaptiveQualityError::measurement("No frames were compared.");
    // Reports the x of the rounded setting that was really encoded, not the raw proposal.
    return {knob.searchValue(), weighted / static_cast<double>(frames), static_cast<double>(bytes) / seconds};
}

QualityChoice QualityChooser::choose(const fs::path& source, const ProbeResult& info, QualityRoute route,
                                     const QualityTarget& target, std::optional<media::TimeRange> previewRange,
                                     const TranscodeProgressHandler& onProgress, std::stop_token token) const {
    // Written as a negated comparison so that a duration that is not a number is refused too.
    if (!info.duration || !(*info.duration > Seconds::zero())) throw AdaptiveQualityError::measurement("Missing duration.");
    auto list = samples(*info.duration, previewRange);
    // Decided by the missing start: a preview excerpt is also a single sample but has one.
    const bool wholeClip = list.size() == 1 && !list.front().start;
    for (auto& sample : list)
        if (sample.start) sample.start = QualitySamples::frameStart(source, *sample.start);

    ScratchFolder scratch(WorkFolder::ensure(), "Pressbloom-Quality-");
    // The hardware exporter may end a sample a frame after its cut; its window runs on a little.
    double seconds = 0;
    for (const auto& sample : list) seconds += sample.length;
    const double extra = route == QualityRoute::native ? 0.25 : 0;
    // Only x265 encodes read the windows; the hardware route's scorer turns whatever it reads upright.
    FrameOrientation frames = FrameOrientation::turnedUpright;
    if (route == QualityRoute::x265)
        frames = info.keepsDolbyVision() ? FrameOrientation::asStored
                                         : transcoder_.x265Arguments().orientation(MovieStructure::tracksOrNone(source));
    // For four 2-second samples on the native route the total is 8 + 4 × 0.25 = 9 seconds.
    SampleWindows windows(transcoder_, source, info, scratch.path(), seconds + extra * list.size(), extra, frames);
    const double start = startValue(route, transcoder_.config, info, target);
    QualitySearch search = QualityChooser::search(route, target, info);
    QualityTimings timings;
    // The start value matters for the first proposal only; later ones follow from the probes.
    while (auto x = search.next(start)) {
        checkCancelled(token);
        const QualityKnob knob = knobFor(route, *x);
        reportProgress(onProgress, "Testing " + knob.title() + " on samples", std::nullopt);
        search.probes.push_back(measureSetting(source, info, route, knob, target.screen, list, windows, timings, token));
    }

    const auto choice = search.choice();
    if (!choice) throw AdaptiveQualityError::measurement("No samples were tested.");
    QualityChoice result;
    result.route = route;
    // The chosen value can lie between two probes and never have been encoded, so the score and
    // rate below are then interpolated.
    result.knob = knobFor(route, choice->x);
    result.target = target;
    result.sampleVMAF = choice->vmaf;
    result.bytesPerSecond = choice->bytesPerSecond;
    result.reachesTarget = choice->reachesTarget;
    result.heldBySize = choice->heldBySize;
    result.probes = static_cast<int>(search.probes.size());
    result.slope = search.clampedSlope();
    result.wholeClip = wholeClip;
    result.timings = timings;
    return result;
}

} // namespace shrinkwell
