#pragma once
// Scores a copy's pictures against its original's, frame by frame, on a pool of workers.
#include "platform/vmaf/FeatureExtractor.h"
#include "platform/vmaf/VmafModel.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {
class TaskPool;
class Task;
}

namespace shrinkwell::vmaf {

// A decoded picture's luma and whatever keeps its memory alive.
struct Picture {
    LumaPlane luma;
    std::shared_ptr<const void> owner;
};

// The scores of one scored frame.
struct FrameScore {
    int frameNum = 0;
    FeatureVector features{};
    double vmaf = 0;
};

struct PooledMetric {
    double min = 0;
    double max = 0;
    double mean = 0;
    double harmonicMean = 0;
};
// Min, max, mean and the harmonic mean of (value + 1) minus 1; all zero for no values.
PooledMetric pool(const std::vector<double>& values);

// Scores a sequence of picture pairs with one model. Motion is measured on every pair; the other
// features and the score only on every `subsample`-th pair (frame numbers 0, N, 2N, ...).
class VmafScorer {
public:
    struct Options {
        int threads = 1;   // 1 scores on the calling thread
        int subsample = 1; // values below 1 count as 1
    };
    VmafScorer(const VmafModel& model, Options options);
    ~VmafScorer();
    VmafScorer(const VmafScorer&) = delete;
    VmafScorer& operator=(const VmafScorer&) = delete;

    // Adds the next pair. Blocks while enough pairs are being scored. Throws Error when the two
    // pictures differ in size or are too small, CancelledError when stopped.
    void add(Picture reference, Picture distorted, std::stop_token stop);
    // Waits for every pair in flight; returns the scored frames in order.
    std::vector<FrameScore> finish(std::stop_token stop);

    int pairsAdded() const { return added_; }

private:
    struct Job;
    std::shared_ptr<Job> makeJob(Picture reference, Picture distorted, int index);
    void run(Job& job, std::stop_token stop);
    void settle(Job& job);
    void drainFront();

    const VmafModel& model_;
    Options options_;
    std::unique_ptr<TaskPool> pool_;
    struct InFlight;
    std::deque<InFlight> inFlight_;

    int added_ = 0;
    int width_ = 0, height_ = 0;
    Picture previousReference_; // kept until the next pair measures its motion against it
    double previousSad_ = 0;
    std::optional<FrameScore> waitingForMotion_; // scored frame whose motion needs the next pair
    bool previousScored_ = false;
    std::vector<FrameScore> scores_;
};

} // namespace shrinkwell::vmaf
