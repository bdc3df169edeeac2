/*
 * Judges a re-encoded copy against its original from frame lists and stream timings that have
 * already been read, and returns the problems as texts; an empty list means that no check found a
 * difference. One errors overload sorts both lists by pts and compares them index by index. The
 * other, for a changed frame rate, moves through both in time order and looks for an equal digest
 * near each copy frame. Both convert ticks to seconds with each file's own time base, since ticks
 * of two files need not have the same length. Deviating frames are counted first and reported as
 * one text per kind of problem.
 */
#include "video/dolbyvision/DolbyVisionComparison.h"

#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::DolbyVisionComparison {

namespace {

// In seconds. It keeps a difference that equals a tolerance from failing through floating-point
// rounding alone.
constexpr double epsilon = 1e-9;
constexpr const char* noOriginalRPU = "the original has no readable Dolby Vision RPU to compare against";

bool anyRPU(const std::vector<DolbyVisionFrame>& frames) {
    return std::any_of(frames.begin(), frames.end(), [](const DolbyVisionFrame& f) { return f.hasRPU; });
}

struct Timed {
    double time;
    // Points into the vector given to timed, which must outlive the list and must not be resized
    // meanwhile.
    const DolbyVisionFrame* frame;
};

// Sorts by time because the frames may arrive in decode order; frames with equal times keep their
// given order.
std::vector<Timed> timed(const std::vector<DolbyVisionFrame>& frames, TimeBase timeBase) {
    std::vector<Timed> out;
    out.reserve(frames.size());
    for (const auto& f : frames) out.push_back({timeBase.seconds(f.pts), &f});
    std::stable_sort(out.begin(), out.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
    return out;
}

const StreamTiming* first(const std::vector<StreamTiming>& timings, const char* type) {
    for (const auto& t : timings)
        if (t.codecType == type) return &t;
    return nullptr;
}

// Audio start relative to video start, negative when the audio begins first. Being a difference,
// it stays the same when both streams of a file move together.
std::optional<double> audioOffset(const std::vector<StreamTiming>& timings, const StreamTiming& audio) {
    const StreamTiming* video = first(timings, "video");
    if (!audio.startTime || !video || !video->startTime) return std::nullopt;
    return *audio.startTime - *video->startTime;
}

} // namespace

// Takes both lists by value because it sorts them; the caller's order is untouched.
std::vector<std::string> errors(std::vector<DolbyVisionFrame> source, TimeBase sourceTimeBase,
                                std::vector<DolbyVisionFrame> output, TimeBase outputTimeBase) {
    std::vector<std::string> errors;
    if (!anyRPU(source)) errors.push_back(noOriginalRPU);
    // With unequal counts, one extra or missing frame would shift the pairs after it and produce
    // meaningless differences, so the comparison ends here.
    if (source.size() != output.size()) {
        errors.push_back("frame count changed: " + std::to_string(source.size()) + " -> " + std::to_string(output.size()));
        return errors;
    }
    auto byPts = [](const DolbyVisionFrame& a, const DolbyVisionFrame& b) { return a.pts < b.pts; };
    std::stable_sort(source.begin(), source.end(), byPts);
    std::stable_sort(output.begin(), output.end(), byPts);
    const double s = sourceTimeBase.seconds(1), o = outputTimeBase.seconds(1);
    // Rounding a time to the coarser of the two tick grids moves it by at most half a tick. With
    // time bases of 1/1000 and 1/90000 the tolerance is 0.0005 s.
    const double tolerance = std::max(s, o) / 2 + epsilon;

    // An original that starts less than one frame after 0 against a copy that starts at 0.
    double offset = 0;
    if (source.size() >= 2 && !output.empty()) {
        double t0 = sourceTimeBase.seconds(source[0].pts);
        double d = sourceTimeBase.seconds(source[1].pts) - t0;
        // With original frames at 0.020 and 0.062 s and a copy starting at 0, t0 is 0.020 and d is
        // 0.042, so 0.020 is subtracted from the original's times below. A start of a whole frame
        // or more gets no offset and shows up as moved timestamps.
        if (d > 0 && t0 > tolerance && t0 < d && std::abs(outputTimeBase.seconds(output[0].pts)) <= tolerance) offset = t0;
    }

    std::size_t moved = 0, lost = 0, different = 0, withRPU = 0;
    double largest = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const auto& a = source[i];
        const auto& b = output[i];
        if (a.hasRPU) ++withRPU;
        double difference = std::abs((sourceTimeBase.seconds(a.pts) - offset) - outputTimeBase.seconds(b.pts));
        if (difference > tolerance) {
            ++moved;
            largest = std::max(largest, difference);
        }
        // A lost RPU is not counted again as a different one. A copy frame that has an RPU where
        // the original has none reaches the digest test.
        if (a.hasRPU && !b.hasRPU) ++lost;
        else if (a.digest != b.digest) ++different;
    }
    const std::string count = std::to_string(source.size());
    if (moved > 0)
        errors.push_back("presentation timestamps changed in " + std::to_string(moved) + " of " + count +
                         " frames (up to " + fixedDecimal(largest * 1000, 1) + " ms)");
    if (lost > 0)
        errors.push_back(std::to_string(lost) + " of " + std::to_string(withRPU) + " frames lost their Dolby Vision RPU");
    if (different > 0)
        errors.push_back("Dolby Vision RPU differs from the original in " + std::to_string(different) + " of " + count +
                         " frames");
    return errors;
}

// The divisor must be positive; the errors overload below checks that first. For 30 fps with ticks
// of 1/600 and 1/90000 s the window is 0.01667 + 0.00167, about 0.0183 s.
double retimedWindow(double retimedTo, TimeBase sourceTimeBase, TimeBase outputTimeBase) {
    return 0.5 / retimedTo + std::max(sourceTimeBase.seconds(1), outputTimeBase.seconds(1)) + epsilon;
}

std::vector<std::string> errors(const std::vector<DolbyVisionFrame>& source, TimeBase sourceTimeBase,
                                const std::vector<DolbyVisionFrame>& output, TimeBase outputTimeBase, double r) {
    std::vector<std::string> errors;
    if (!anyRPU(source)) errors.push_back(noOriginalRPU);
    // Written as a negation so that NaN is rejected too. At least two original frames are needed
    // because the mean spacing divides by n - 1.
    if (!(r > 0) || source.size() < 2 || output.empty()) {
        errors.push_back("no frames to compare: " + std::to_string(source.size()) + " in the original, " +
                         std::to_string(output.size()) + " in the copy");
        return errors;
    }
    const auto original = timed(source, sourceTimeBase);
    const auto copy = timed(output, outputTimeBase);
    const std::size_t n = original.size();
    const double span = original.back().time - original.front().time;
    const double mean = span / double(n - 1);

    // Damaged timestamps can put the expected count beyond any integer; the digests still decide.
    std::optional<std::int64_t> expected = std::int64_t(copy.size());
    if (mean > 0) {
        // The span runs from the first frame's time to the last one's, hence the extra frame. An
        // original spanning 10 s and retimed to 30 fps gives 300 + 1 = 301.
        expected = roundedInt64(span / (1 / r));
        if (expected) *expected += 1;
    }
    if (expected) {
        // One percent rounded up, but at least two frames: 301 expected frames allow a deviation
        // of 4, 50 allow 2.
        double allowance = std::max(2.0, std::ceil(double(*expected) * 0.01));
        if (std::abs(double(copy.size()) - double(*expected)) > allowance)
            errors.push_back("frame count " + std::to_string(copy.size()) + " does not match " + fixedDecimal(r, 3) +
                             " fps (expected about " + std::to_string(*expected) + ")");
    }

    const double window = retimedWindow(r, sourceTimeBase, outputTimeBase);
    // p is the first original frame that can still match. Copy times ascend, so it never has to
    // move back, and each search starts near its target.
    std::size_t p = 0, withoutRPU = 0, unmatched = 0;
    for (const auto& c : copy) {
        if (!c.frame->hasRPU) {
            ++withoutRPU;
            continue;
        }
        const double t = c.time;
        if (p < n) {
            while (p + 1 < n && original[p + 1].time < t - window) ++p;
            // The loop above stops at the last original frame even if that is too early. This
            // frame may still match for one mean spacing beyond the window; after that p becomes n
            // and later copy frames find nothing.
            if (p + 1 == n && original[p].time + mean < t - window) p = n;
        }
        bool matched = false;
        for (std::size_t i = p; i < n; ++i) {
            if (original[i].time > t + window) break;
            // A match does not use up the original frame, so several copy frames may match the
            // same one.
            if (original[i].frame->hasRPU && original[i].frame->digest == c.frame->digest) {
                matched = true;
                break;
            }
        }
        if (!matched) ++unmatched;
    }
    const std::string count = std::to_string(copy.size());
    if (withoutRPU > 0)
        errors.push_back(std::to_string(withoutRPU) + " of " + count + " frames of the copy have no Dolby Vision RPU");
    if (unmatched > 0)
        errors.push_back("Dolby Vision RPU of " + std::to_string(unmatched) + " of " + count +
                         " frames does not match any original frame at the same time");
    return errors;
}

// Compares the first audio stream of each file. An original without audio has nothing to lose;
// durations and offsets are compared only when known on both sides.
std::vector<std::string> audioProblems(const std::vector<StreamTiming>& source, const std::vector<StreamTiming>& output,
                                       double maxDurationDifference) {
    const StreamTiming* a = first(source, "audio");
    if (!a) return {};
    const StreamTiming* b = first(output, "audio");
    if (!b) return {"audio lost"};
    std::vector<std::string> problems;
    if (a->duration && b->duration && std::abs(*a->duration - *b->duration) > maxDurationDifference)
        problems.push_back("audio duration differs by " + fixedDecimal(std::abs(*a->duration - *b->duration), 3) + " s");
    auto x = audioOffset(source, *a), y = audioOffset(output, *b);
    // Offsets of 0.02 s in the original and 0.10 s in the copy give "80 ms"; the text tells the
    // size of the shift, not its direction.
    if (x && y && std::abs(*x - *y) > 0.05)
        problems.push_back("audio shifted against video by " + fixedDecimal(std::abs(*x - *y) * 1000, 0) + " ms");
    return problems;
}

} // namespace shrinkwell::DolbyVisionComparison
