#include "platform/vmaf/VmafComparison.h"

#include "platform/media/input/HeldInput.h"
#include "platform/vmaf/VideoSource.h"
#include "runtime/Cancellation.h"
#include "runtime/Numbers.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/eval.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shrinkwell::vmaf {

namespace {

// Reads one input. Reading ahead, it is decoded on a thread of its own a few pictures ahead, so the
// two decoders and the scoring overlap.
class Reader {
public:
    Reader(const VideoSource::Options& options, bool readAhead, std::stop_token stop)
        : link_(stop, [this] { cancel_.request_stop(); }), source_(options, cancel_.get_token()) {
        if (readAhead)
            thread_ = std::jthread([this](std::stop_token own) { produce(own); });
    }
    ~Reader() {
        if (thread_.joinable()) {
            // Also wakes a reader waiting inside the demuxer.
            cancel_.request_stop();
            {
                // Under the lock: a reader that found the queue full and no stop yet is then asleep
                // before the stop comes, so the notice below cannot pass it by.
                std::lock_guard lock(mutex_);
                thread_.request_stop();
            }
            space_.notify_all();
            thread_.join();
        }
    }

    std::optional<PreparedFrame> next() {
        if (!thread_.joinable()) return source_.next();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return std::nullopt;
        }
        PreparedFrame frame = std::move(queue_.front());
        queue_.pop_front();
        space_.notify_one();
        return frame;
    }

private:
    // Pictures decoded ahead; the scorer keeps its own few waiting, so more would only hold memory.
    static constexpr size_t ahead = 2;

    void produce(std::stop_token own) {
        try {
            while (!own.stop_requested()) {
                auto frame = source_.next();
                std::unique_lock lock(mutex_);
                if (!frame) break;
                space_.wait(lock, [&] { return queue_.size() < ahead || own.stop_requested(); });
                queue_.push_back(std::move(*frame));
                ready_.notify_one();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        ready_.notify_all();
    }

    std::stop_source cancel_;
    std::stop_callback<std::function<void()>> link_;
    VideoSource source_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<PreparedFrame> queue_;
    bool ended_ = false;
    std::exception_ptr error_;
    std::jthread thread_;
};

// The stretches of time around the copy's selected frames, as a selection of the original's
// frames: only those are scaled and converted. Read from the copy's packet times and the
// selection evaluated per frame number; empty (every frame) when either cannot be read. The
// margin covers edit-list preroll and the original's own frame spacing.
std::string referenceWindows(const std::filesystem::path& copy, const std::string& select) {
    constexpr double margin = 1.0;
    AVExpr* expression = nullptr;
    static const char* const names[] = {"n", nullptr};
    if (av_expr_parse(&expression, select.c_str(), names, nullptr, nullptr, nullptr, nullptr, 0, nullptr) < 0) return {};
    std::unique_ptr<AVExpr, void (*)(AVExpr*)> ownedExpression(expression, av_expr_free);
    AVFormatContext* raw = nullptr;
    if (media::openHeldInput(&raw, copy) < 0) return {};
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(raw, [](AVFormatContext* f) { media::closeHeldInput(&f); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return {};
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return {};
    std::vector<int64_t> times;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format.get(), packet) >= 0) {
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == stream && pts != AV_NOPTS_VALUE) times.push_back(pts);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (times.empty()) return {};
    std::sort(times.begin(), times.end());
    const double base = av_q2d(format->streams[stream]->time_base);
    std::vector<std::pair<double, double>> windows;
    for (size_t n = 0; n < times.size(); ++n) {
        double values[] = {static_cast<double>(n)};
        if (av_expr_eval(expression, values, nullptr) == 0) continue;
        const double t = static_cast<double>(times[n] - times.front()) * base;
        if (!windows.empty() && t - margin <= windows.back().second) windows.back().second = t + margin;
        else windows.emplace_back(std::max(0.0, t - margin), t + margin);
    }
    std::string selection;
    for (auto& [from, to] : windows)
        selection += (selection.empty() ? "" : "+") + std::string("between(t,") + fixedDecimal(from, 6) + "," +
                     fixedDecimal(to, 6) + ")";
    // Nothing selected: leave the original whole, the copy decides that no pair is made.
    return selection;
}

} // namespace

ComparisonResult compareVideos(const ComparisonOptions& options, const VmafModel& model, std::stop_token stop) {
    const auto began = std::chrono::steady_clock::now();
    VideoSource::Options common;
    common.width = options.width;
    common.height = options.height;
    common.pixelFormat = options.pixelFormat;
    // The two inputs decode side by side, so each takes half the threads: every decoding thread
    // holds pictures of its own, and the scorer has as many threads again.
    common.threads = std::max(1, options.threads / 2);

    VideoSource::Options refOptions = common;
    refOptions.file = options.reference;
    refOptions.scaleFlags = "lanczos";
    refOptions.start = options.start;
    VideoSource::Options disOptions = common;
    disOptions.file = options.distorted;
    disOptions.scaleFlags = "bicubic";
    // The selection counts the copy's frames; each selected frame then meets the original's
    // picture of the same time, so a lowered frame rate or a dropped frame cannot shift the pairs.
    disOptions.select = options.select;
    if (!options.select.empty()) refOptions.select = referenceWindows(options.distorted, options.select);

    const bool readAhead = options.threads > 1;
    Reader reference(refOptions, readAhead, stop);
    Reader distorted(disOptions, readAhead, stop);
    VmafScorer scorer(model, {options.threads, options.subsample});

    std::optional<PreparedFrame> current = reference.next();
    std::optional<PreparedFrame> ahead;
    bool referenceEnded = !current;
    int64_t interval = 0; // last spacing of reference pictures
    while (current) {
        checkCancelled(stop);
        std::optional<PreparedFrame> dis = distorted.next();
        if (!dis) break;
        const int64_t t = dis->ptsMicroseconds;
        // Move to the reference picture nearest in time.
        while (true) {
            if (!ahead && !referenceEnded) {
                ahead = reference.next();
                referenceEnded = !ahead;
            }
            if (!ahead) break;
            if (std::llabs(ahead->ptsMicroseconds - t) >= std::llabs(current->ptsMicroseconds - t)) break;
            interval = ahead->ptsMicroseconds - current->ptsMicroseconds;
            current = std::move(ahead);
            ahead.reset();
        }
        // Past the reference's last picture: the shorter input has ended.
        if (!ahead && t - current->ptsMicroseconds > interval / 2) break;
        scorer.add(current->picture, std::move(dis->picture), stop);
    }
    ComparisonResult result;
    result.frames = scorer.finish(stop);
    result.pairs = scorer.pairsAdded();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    result.framesPerSecond = seconds > 0 ? result.pairs / seconds : 0;
    return result;
}

namespace {

// Six decimals, or sixteen when six would hide a value just off an integer.
std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    if (v != std::trunc(v) && std::fabs(v - std::round(v)) < 5e-7) std::snprintf(text, sizeof text, "%.16f", v);
    return text;
}

} // namespace

std::string formatLog(const ComparisonResult& result) {
    static const Feature order[] = {Feature::adm2,      Feature::vifScale0, Feature::vifScale1,
                                    Feature::vifScale2, Feature::vifScale3, Feature::motion2};
    std::string out = "{\n  \"version\": \"shrinkwell-vmaf\",\n";
    out += "  \"fps\": " + (std::isfinite(result.framesPerSecond) ? [&] {
        char t[32];
        std::snprintf(t, sizeof t, "%.2f", result.framesPerSecond);
        return std::string(t);
    }() : std::string("null")) + ",\n";
    out += "  \"frames\": [";
    for (size_t i = 0; i < result.frames.size(); ++i) {
        const FrameScore& f = result.frames[i];
        out += i ? ",\n" : "\n";
        out += "    {\n      \"frameNum\": " + std::to_string(f.frameNum) + ",\n      \"metrics\": {\n";
        for (Feature feature : order)
            out += "        \"" + std::string(logName(feature)) + "\": " + number(f.features[static_cast<size_t>(feature)]) + ",\n";
        out += "        \"vmaf\": " + number(f.vmaf) + "\n      }\n    }";
    }
    out += result.frames.empty() ? "],\n" : "\n  ],\n";
    out += "  \"pooled_metrics\": {";
    if (!result.frames.empty()) {
        auto pooled = [&](const std::string& name, auto value, bool last) {
            std::vector<double> values;
            for (auto& f : result.frames) values.push_back(value(f));
            PooledMetric p = pool(values);
            out += "\n    \"" + name + "\": {\n      \"min\": " + number(p.min) + ",\n      \"max\": " + number(p.max) +
                   ",\n      \"mean\": " + number(p.mean) + ",\n      \"harmonic_mean\": " + number(p.harmonicMean) +
                   "\n    }" + (last ? "\n  " : ",");
        };
        for (Feature feature : order)
            pooled(std::string(logName(feature)), [feature](const FrameScore& f) { return f.features[static_cast<size_t>(feature)]; }, false);
        pooled("vmaf", [](const FrameScore& f) { return f.vmaf; }, true);
    }
    out += "},\n  \"aggregate_metrics\": {\n  }\n}\n";
    return out;
}

} // namespace shrinkwell::vmaf
