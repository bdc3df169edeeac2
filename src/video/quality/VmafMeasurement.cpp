/*
 * Compares a copy with its original by running ffmpeg's libvmaf filter or, when that filter is
 * lacking, the separate scorer, and reading the JSON log the run leaves behind. checkCopy hands
 * frames and score to VMAFBlockCheck::run as callbacks, for chosen ranges and for the whole copy.
 * Both pick a scorer, fix the comparison size, let runLogged run the program and turn its log into
 * numbers through frameScores. With ffmpeg, keepsTiming first decides whether frames may be
 * selected by number; if not, no selection is made and libvmaf sees the full inputs.
 */
#include "video/quality/VmafMeasurement.h"

#include "platform/vmaf/VmafCommandLine.h"
#include "runtime/Cancellation.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Uuid.h"
#include "runtime/WorkFolder.h"
#include "tools/FFmpeg.h"
#include "video/movie/MovieSampleTable.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/Transcoder.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

std::string readLog(const fs::path& log) {
    UninheritedInput in(log, std::ios::binary);
    if (!in) throw AdaptiveQualityError::measurement("The VMAF log was not written.");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The end of a tool's error text, cut at a character boundary.
std::string tail(const std::string& text, size_t length) {
    if (text.size() <= length) return text;
    // UTF-8 continuation bytes have the form 10xxxxxx. The loop moves the cut forward past them to
    // the next character start, so the result can be a few bytes shorter than `length` but not
    // longer.
    size_t at = text.size() - length;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return text.substr(at);
}

// The sample count of the first video track; 0 when there is none, which checkCopy turns into an
// error.
std::int64_t videoFrameCount(const fs::path& copy) {
    for (const auto& track : MovieStructure::tracks(copy))
        if (track.handlerType == "vide") return track.sampleCount;
    return 0;
}

// Frames per second over the presentation span of the video samples; none when unreadable.
std::optional<double> averageRate(const fs::path& file) {
    auto table = readOrAbsent([&] { return MovieSampleTable::video(file); });
    // A span needs two samples, and the division below needs a positive time scale.
    if (!table || table->samples.size() < 2 || table->timescale <= 0) return std::nullopt;
    // Searched by presentation time because reordered frames can be stored in another order than
    // they are shown.
    auto [first, last] = std::minmax_element(table->samples.begin(), table->samples.end(),
                                             [](auto& a, auto& b) { return a.presentation < b.presentation; });
    const double span = static_cast<double>(last->presentation - first->presentation) / table->timescale;
    if (!(span > 0)) return std::nullopt;
    // n samples bound n - 1 intervals: 301 samples spanning 10 s give 30 frames per second.
    return static_cast<double>(table->samples.size() - 1) / span;
}

// How many scored frames make up one second: 29.97 fps at step 5 gives 5.99, rounded to 6. An
// unusable rate counts as 30, and the window holds at least one frame.
int secondWindow(double fps, int step) {
    const double rate = std::isfinite(fps) && fps > 0 ? fps : 30;
    return std::max(1, static_cast<int>(std::round(rate / step)));
}

} // namespace

const VMAFTuning& VMAFTuning::shared() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the thread count is asked for a single time.
    static const VMAFTuning tuning = [] {
        VMAFTuning t;
        t.threads = vmaf::defaultThreadCount();
        return t;
    }();
    return tuning;
}

FrameSize VmafMeasurement::comparisonSize(const ProbeResult& info, QualityTarget::Screen screen) {
    const FrameSize display = info.displaySize();
    // Returned unscaled, since the divisions below need positive sides.
    if (display.width < 1 || display.height < 1) return display;
    const bool uhd = screen == QualityTarget::Screen::uhd;
    const double longer = std::max(display.width, display.height), shorter = std::min(display.width, display.height);
    // Longer side is held against longer side, so portrait and landscape get the same limits, and
    // the 1.0 prevents enlarging. For 4032 x 3024 on the smaller screen the factors are 0.476 and
    // 0.357; the lower one gives 1440 x 1080.
    const double s = std::min({1.0, (uhd ? 3840.0 : 1920.0) / longer, (uhd ? 2160.0 : 1080.0) / shorter});
    // Rounds to an even number of at least 2, because yuv420p stores one chroma sample for two
    // pixels in each direction.
    auto side = [&](int v) { return std::max(2, 2 * static_cast<int>(std::round(s * v / 2))); };
    return {side(display.width), side(display.height)};
}

// The value is unpacked twice, by the filter graph parser and then by the option parser, so it is
// protected in the reverse order: backslashes for the options first, quotes for the graph around
// them. `a:b` becomes `'a\:b'`.
std::string VmafMeasurement::filterValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (std::string_view("\\':[],;").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again.
    for (char c : escaped) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::pair<int, double>> VmafMeasurement::frameScores(const std::string& bytes) {
    const auto json = parseJson(bytes);
    if (!json || !json->is_object() || !json->contains("frames") || !(*json)["frames"].is_array())
        throw AdaptiveQualityError::measurement("Unreadable VMAF log.");
    std::vector<std::pair<int, double>> scores;
    int position = 0;
    for (const auto& frame : (*json)["frames"]) {
        if (!frame.is_object()) throw AdaptiveQualityError::measurement("Unreadable VMAF log.");
        // A frame without a whole-number frameNum takes its place in the array as its number.
        const int number = frame.contains("frameNum") && frame["frameNum"].is_number_integer()
                               ? frame["frameNum"].get<int>()
                               : position;
        // Advanced before the skip below, so a frame without metrics still uses up its position
        // and later fallback numbers stay right.
        ++position;
        if (!frame.contains("metrics") || !frame["metrics"].is_object()) continue;
        const auto& metrics = frame["metrics"];
        if (metrics.contains("vmaf") && metrics["vmaf"].is_number()) scores.emplace_back(number, metrics["vmaf"].get<double>());
    }
    return scores;
}

VMAFScore VmafMeasurement::parseLog(const std::string& bytes, int window) {
    const auto frames = frameScores(bytes);
    if (frames.empty()) throw AdaptiveQualityError::measurement("VMAF log has no frames.");
    std::vector<double> values;
    for (auto& f : frames) values.push_back(f.second);
    double mean = 0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    // frameScores has already thrown for bytes that are not a JSON object with frames, so the
    // result can be dereferenced unchecked.
    const auto json = parseJson(bytes);
    const Json* pooled = json->contains("pooled_metrics") ? &(*json)["pooled_metrics"] : nullptr;
    // The pooled mean that libvmaf states wins over the one computed above, which stands in when
    // the log has no usable one.
    if (pooled && pooled->is_object() && pooled->contains("vmaf") && (*pooled)["vmaf"].is_object() &&
        (*pooled)["vmaf"].contains("mean") && (*pooled)["vmaf"]["mean"].is_number())
        mean = (*pooled)["vmaf"]["mean"].get<double>();
    return {static_cast<int>(values.size()), mean, VMAFScore::worstWindow(values, window)};
}

std::pair<std::string, int> VmafMeasurement::neighbourSelection(int subsample) {
    const int step = std::max(subsample, 1);
    if (step <= 2 || !VMAFTuning::shared().keepsMotionNeighbours) return {"", step};
    const std::string b = std::to_string(step);
    // Keeps the frames with remainder 0, 1 and step - 1. For step 5 that is 0, 1, 4, 5, 6, 9, 10
    // and so on; libvmaf's own step of 3 over this shortened series scores frames 0, 5 and 10,
    // each with its true neighbours beside it for the motion feature. Up to step 2 nothing could
    // be left out.
    return {"lt(mod(n," + b + "),2)+eq(mod(n," + b + ")," + std::to_string(step - 1) + ")", 3};
}

// Each term is 1 inside its range and 0 elsewhere, so the sum is nonzero for the wanted frames.
// Ranges 0-12 and 23-36 give between(n,0,12)+between(n,23,36).
std::string VmafMeasurement::rangeSelection(const std::vector<FrameRange>& ranges) {
    std::string expression;
    for (auto& [first, last] : ranges)
        expression += (expression.empty() ? "" : "+") + std::string("between(n,") + std::to_string(first) + "," +
                      std::to_string(last) + ")";
    return expression;
}

std::vector<std::string> VmafMeasurement::ffmpegArguments(const FFmpegRun& run) {
    const std::string w = std::to_string(run.size.width), h = std::to_string(run.size.height);
    const std::string threads = std::to_string(run.threads);
    // The quotes keep the commas of the expression from ending the filter.
    const std::string select = run.selection.empty() ? "" : "select='" + run.selection + "',";
    // Both inputs pass through the same steps apart from the scaler: equal size and pixel format,
    // colour tags cleared so that differing tags do not set them apart, and time stamps restarted
    // at zero. The restart comes after the selection, so both series begin with their first kept
    // frame.
    auto chain = [&](const char* input, const char* scaler, const char* label) {
        return std::string(input) + select + "setparams=color_primaries=unknown:color_trc=unknown:colorspace=unknown," +
               "scale=" + w + ":" + h + ":flags=" + scaler + ",format=yuv420p,settb=AVTB,setpts=PTS-STARTPTS" + label;
    };
    // libvmaf takes the distorted picture as its first input and the reference as its second,
    // hence [dis][ref] although the original is input 0.
    std::string graph = chain("[0:v:0]", "lanczos", "[ref];") + chain("[1:v:0]", "bicubic", "[dis];") +
                        "[dis][ref]libvmaf=model=version=" + QualityTarget::modelName(run.screen) +
                        ":n_threads=" + threads + ":n_subsample=" + std::to_string(run.subsample) + ":shortest=1" +
                        (run.nearestSync ? ":ts_sync_mode=nearest" : "") +
                        ":log_fmt=json:log_path=" + filterValue(run.log.string());
    std::vector<std::string> args{"-nostdin", "-v", "error"};
    // Placed before the first -i, so the seek applies to the original alone. Starting a
    // microsecond early keeps rounding from skipping the frame that lies exactly at the start:
    // 12.5 becomes 12.499999, while 0 stays 0.
    if (run.sampleStart) args.insert(args.end(), {"-ss", shortestDecimal(std::max(0.0, *run.sampleStart - 0.000001))});
    // The null output discards the pictures; the scores leave the run through log_path.
    args.insert(args.end(), {"-threads", threads, "-i", run.source.string(), "-threads", threads, "-i",
                             run.copy.string(), "-filter_complex_threads", threads, "-filter_complex", graph, "-an",
                             "-f", "null", "-"});
    return args;
}

// ffmpeg's filter is preferred. ownProgram is returned only when tools.vmaf is set, which
// runLogged relies on.
VmafMeasurement::Scorer VmafMeasurement::scorer(std::stop_token token) const {
    if (FFmpeg::hasLibvmaf(transcoder_.tools, token)) return Scorer::ffmpeg;
    if (transcoder_.tools.vmaf) return Scorer::ownProgram;
    throw AdaptiveQualityError::measurement(
        "This ffmpeg has no libvmaf, and the application's VMAF scorer shrinkwell-vmaf was not found. Reinstall the "
        "application, or install an ffmpeg built with libvmaf.");
}

bool VmafMeasurement::keepsTiming(const fs::path& source, const fs::path& copy, std::optional<double> sampleStart) const {
    const auto original = averageRate(source), copied = averageRate(copy);
    // A rate within 1 % of the original's passes: 29.97 against 30 does, 24 against 30 does not.
    // An unreadable rate counts as changed timing.
    if (!original || !copied || std::fabs(*original - *copied) > 0.01 * *original) return false;
    // A whole copy must also hold every frame: one dropped frame shifts every later number.
    if (sampleStart) return true;
    auto count = [](const fs::path& f) { return readOrAbsent([&] { return videoFrameCount(f); }).value_or(-1); };
    return count(source) == count(copy);
}

std::string VmafMeasurement::runLogged(const std::function<std::vector<std::string>(const fs::path&)>& arguments,
                                       Scorer scorer, std::stop_token token) const {
    // In our private work folder: in the shared temporary folder other users could read or plant it.
    const fs::path log = WorkFolder::ensure() / ("Pressbloom-VMAF-" + makeUuid() + ".json");
    // Set up before the program starts, so the log is removed after a return and after an
    // exception alike.
    struct Cleanup {
        fs::path file;
        ~Cleanup() { removeQuietly(file); }
    } cleanup{log};
    // tools.vmaf may be dereferenced here because `scorer` comes from scorer(), which checked it.
    const fs::path program = scorer == Scorer::ffmpeg ? transcoder_.tools.ffmpeg : *transcoder_.tools.vmaf;
    Shell::RunOptions options;
    options.captureOutput = true;
    const ShellResult result = transcoder_.runGoverned(program, arguments(log), options, token);
    // The outcome is judged from both the run and the log, so a full disk is reported as such and
    // not as a scoring error.
    switch (EncoderOutput::of(result, log)) {
    case EncoderOutput::Outcome::written: return readLog(log);
    case EncoderOutput::Outcome::diskFull: EncoderOutput::throwDiskFull(log);
    case EncoderOutput::Outcome::failed: break;
    }
    // A scorer that said it succeeded but left no log has no error to quote.
    if (result.exitCode == 0) throw AdaptiveQualityError::measurement("The VMAF log was not written.");
    const std::string text = result.errorText();
    // Filter errors from ffmpeg are turned into one plain message; other failures quote the last
    // 400 bytes of the error text.
    if (scorer == Scorer::ffmpeg &&
        (text.find("No such filter: 'libvmaf'") != std::string::npos || text.find("Filter not found") != std::string::npos))
        throw AdaptiveQualityError::measurement("This ffmpeg has no libvmaf.");
    throw AdaptiveQualityError::measurement(tail(text, 400));
}

VMAFScore VmafMeasurement::score(const fs::path& source, const fs::path& copy, const ProbeResult& info,
                                 QualityTarget::Screen screen, std::optional<double> sampleStart, int subsample,
                                 std::stop_token token) const {
    const int step = std::max(subsample, 1);
    const Scorer which = scorer(token);
    const FrameSize size = comparisonSize(info, screen);
    const int threads = VMAFTuning::shared().threads;
    std::string log;
    if (which == Scorer::ownProgram) {
        // The program receives the step and the sample start itself, so no selection or timing
        // check is needed on this branch.
        log = runLogged([&](const fs::path& file) {
            return vmaf::commandLineArguments(vmaf::scoreRequest(source, copy, size.width, size.height,
                                                                 QualityTarget::modelName(screen), threads, file,
                                                                 sampleStart, step));
        }, which, token);
    } else {
        FFmpegRun run{source, copy, {}, size, screen, threads, sampleStart, "", step,
                      FFmpeg::filterTakesOption(transcoder_.tools.ffmpeg, "libvmaf", "ts_sync_mode", token)};
        // Numbering frames pairs the right moments only while the copy keeps the original's
        // timing; otherwise libvmaf pairs by time over every frame.
        if (keepsTiming(source, copy, sampleStart)) std::tie(run.selection, run.subsample) = neighbourSelection(step);
        // The log path exists only once runLogged has made it, so the arguments are built inside
        // the callback.
        log = runLogged([&](const fs::path& file) {
            run.log = file;
            return ffmpegArguments(run);
        }, which, token);
    }
    // One score stands for `step` frames, so the window for the worst second shrinks by the same
    // factor.
    const VMAFScore result = parseLog(log, secondWindow(info.frameRate, step));

    // Two missing scores are tolerated at the ends: 3000 frames at step 5 should give 600, so 598
    // pass and 597 fail. When fewer than 3 are expected, a single score is enough.
    const std::int64_t expected = videoFrameCount(copy) / step;
    const bool incomplete = expected < 3 ? result.frames == 0 : result.frames < expected - 2;
    if (incomplete)
        throw AdaptiveQualityError::measurement("Incomplete frame comparison (" + std::to_string(result.frames) +
                                                " of about " + std::to_string(expected) + ").");
    return result;
}

std::map<int, double> VmafMeasurement::frames(const fs::path& source, const fs::path& copy, const ProbeResult& info,
                                              QualityTarget::Screen screen, const std::vector<FrameRange>& ranges,
                                              std::stop_token token) const {
    // An empty selection means every frame to ffmpegArguments, so no ranges must end here and not
    // start a run.
    if (ranges.empty()) return {};
    const Scorer which = scorer(token);
    const FrameSize size = comparisonSize(info, screen);
    const int threads = VMAFTuning::shared().threads;
    bool byNumber = false; // the log names each frame by its number in the copy
    std::string log;
    if (which == Scorer::ownProgram) {
        log = runLogged([&](const fs::path& file) {
            return vmaf::commandLineArguments(vmaf::rangesRequest(source, copy, size.width, size.height,
                                                                  QualityTarget::modelName(screen), threads, file,
                                                                  ranges));
        }, which, token);
    } else {
        // Step 1, because the caller wants a score for each frame in the ranges.
        FFmpegRun run{source, copy, {}, size, screen, threads, std::nullopt, "", 1,
                      FFmpeg::filterTakesOption(transcoder_.tools.ffmpeg, "libvmaf", "ts_sync_mode", token)};
        if (keepsTiming(source, copy, std::nullopt)) run.selection = rangeSelection(ranges);
        else byNumber = true; // scored whole; the ranges' frames are picked from the log
        log = runLogged([&](const fs::path& file) {
            run.log = file;
            return ffmpegArguments(run);
        }, which, token);
    }
    const auto scores = frameScores(log);
    std::map<int, double> result;
    // Without a selection the log covers the whole comparison, so scores are looked up by frame
    // number and those outside the ranges are dropped. Missing frames are simply absent from the
    // result.
    if (byNumber) {
        for (auto& [number, vmaf] : scores)
            for (auto& [first, last] : ranges)
                if (number >= first && number <= last) result[number] = vmaf;
        return result;
    }
    // A selected run counts its frames afresh, so the i-th score belongs to the i-th listed frame.
    // With ranges 11-24 and 35-48, score 14 belongs to frame 35. This holds only while the ranges
    // ascend without overlap.
    std::vector<int> numbers;
    for (auto& [first, last] : ranges)
        for (int n = first; n <= last; ++n) numbers.push_back(n);
    // A single score may be missing; as matching goes by position, the last listed frame then has
    // no entry. A larger gap, or more scores than frames, would leave the matching in doubt.
    if (numbers.size() != scores.size() && numbers.size() != scores.size() + 1)
        throw AdaptiveQualityError::measurement("Incomplete frame comparison (" + std::to_string(scores.size()) + " of " +
                                                std::to_string(numbers.size()) + ").");
    for (size_t i = 0; i < scores.size(); ++i) result[numbers[i]] = scores[i].second;
    return result;
}

VMAFBlockCheck::Result VmafMeasurement::checkCopy(const fs::path& source, const fs::path& copy, const ProbeResult& info,
                                                  const QualityTarget& target, std::stop_token token) const {
    const std::int64_t frameCount = videoFrameCount(copy);
    if (frameCount < 1) throw AdaptiveQualityError::measurement("The copy has no video frames.");
    // Seeded from the original's name and size and not from the copy, so a re-encoded copy is
    // judged on the same selection if its frame count is unchanged.
    const auto seed = VMAFBlockCheck::seed(source.filename().string(), info.sizeBytes);
    return VMAFBlockCheck::run(
        static_cast<int>(std::min<std::int64_t>(frameCount, std::numeric_limits<int>::max())), seed, target, 3600,
        [&](const std::vector<FrameRange>& ranges) { return frames(source, copy, info, target.screen, ranges, token); },
        [&] { return score(source, copy, info, target.screen, std::nullopt, target.fullSubsample(info.frameRate), token); });
}

} // namespace shrinkwell
