/*
 * Turns a sequence of picture pairs into per-frame scores in the same order. add wraps a pair in a
 * job, and run measures it on a pool thread or, without a pool, on the caller's. Results are taken
 * up in submission order on the caller's thread, so the state that settle carries from pair to
 * pair needs no lock. A scored frame is held back until the following pair's motion is known;
 * finish must come last, to drain the queue and complete a frame still held.
 */
#include "platform/vmaf/VmafScorer.h"

#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/TaskPool.h"

#include <algorithm>
#include <limits>

namespace shrinkwell::vmaf {

PooledMetric pool(const std::vector<double>& values) {
    PooledMetric p;
    // Keeps the infinities below and a division of 0 by 0 out of the result.
    if (values.empty()) return p;
    p.min = std::numeric_limits<double>::infinity();
    p.max = -std::numeric_limits<double>::infinity();
    double sum = 0, reciprocal = 0;
    for (double v : values) {
        p.min = std::min(p.min, v);
        p.max = std::max(p.max, v);
        sum += v;
        reciprocal += 1.0 / (v + 1.0);
    }
    const double n = static_cast<double>(values.size());
    p.mean = sum / n;
    // The shift by one lets a value of 0 take part: 0 and 100 give 2 / (1 + 1/101) - 1, about
    // 0.98, where the mean is 50.
    p.harmonicMean = n / reciprocal - 1.0;
    return p;
}

namespace {
// Motion is capped like the score it feeds.
constexpr double maximumMotion = 10000.0;
} // namespace

// Shared by the queue and the pool task. run fills motion and features; settle reads them after
// the task has ended.
struct VmafScorer::Job {
    int index = 0;
    bool scored = false;
    Picture reference, distorted;
    Picture previous; // the reference before this one, for motion; none for the first
    double motion = 0;
    FrameFeatures features;
};

struct VmafScorer::InFlight {
    std::shared_ptr<Job> job;
    Task task;
};

// Keeps a reference to the model, which must outlive the scorer. subsample is raised to at least 1
// because add uses it as a divisor.
VmafScorer::VmafScorer(const VmafModel& model, Options options) : model_(model), options_(options) {
    options_.threads = std::max(options_.threads, 1);
    options_.subsample = std::max(options_.subsample, 1);
    if (options_.threads > 1) pool_ = std::make_unique<TaskPool>(static_cast<size_t>(options_.threads), "vmaf-score");
}

VmafScorer::~VmafScorer() {
    // Submitted tasks use this object, so the pool is shut down before the members are destroyed.
    if (pool_) pool_->shutdown();
}

void VmafScorer::run(Job& job, std::stop_token stop) {
    // Working pictures stay with the thread, so steady scoring allocates nothing.
    thread_local FeatureExtractor extractor;
    checkCancelled(stop);
    if (job.previous.luma.data) job.motion = FeatureExtractor::motion(job.reference.luma, job.previous.luma);
    job.previous = {};
    if (job.scored) job.features = extractor.compare(job.reference.luma, job.distorted.luma);
    // Lets go of the pictures now, since a finished job may still wait in the queue behind a
    // slower one.
    job.reference = {};
    job.distorted = {};
}

void VmafScorer::add(Picture reference, Picture distorted, std::stop_token stop) {
    checkCancelled(stop);
    const LumaPlane& r = reference.luma;
    const LumaPlane& d = distorted.luma;
    if (r.width != d.width || r.height != d.height)
        throw Error("The pictures to compare differ in size (" + std::to_string(r.width) + "\u00D7" +
                    std::to_string(r.height) + " and " + std::to_string(d.width) + "\u00D7" +
                    std::to_string(d.height) + "). Scale both to one size first.");
    if (r.width < minimumSide || r.height < minimumSide)
        throw Error("The pictures to compare are " + std::to_string(r.width) + "\u00D7" + std::to_string(r.height) +
                    " pixels; VMAF needs at least " + std::to_string(minimumSide) + "\u00D7" +
                    std::to_string(minimumSide) + ". Compare at a larger size.");
    if (added_ > 0 && (r.width != width_ || r.height != height_))
        throw Error("The picture size changed during the comparison. Compare at one fixed size.");
    width_ = r.width;
    height_ = r.height;

    auto job = std::make_shared<Job>();
    job->index = added_++;
    job->scored = job->index % options_.subsample == 0;
    job->previous = std::move(previousReference_);
    // Copied before the move below takes the owner away; the copy shares that owner, so the memory
    // lives until the next pair's motion is measured.
    previousReference_ = reference;
    job->reference = std::move(reference);
    job->distorted = std::move(distorted);

    if (!pool_) {
        run(*job, stop);
        settle(*job);
        return;
    }
    Task task = pool_->submit([this, job](std::stop_token token) { run(*job, token); });
    inFlight_.push_back({job, std::move(task)});
    // Every worker busy and one pair waiting is enough to keep them so; each pair waiting holds
    // two pictures.
    while (inFlight_.size() > static_cast<size_t>(options_.threads)) {
        // With four threads, the fifth entry makes add wait for the oldest.
        checkCancelled(stop);
        drainFront();
    }
}

void VmafScorer::drainFront() {
    InFlight front = std::move(inFlight_.front());
    inFlight_.pop_front();
    front.task.wait();
    front.task.rethrowIfFailed();
    if (front.task.wasCancelled()) throw CancelledError();
    settle(*front.job);
}

void VmafScorer::settle(Job& job) {
    const double sad = job.index > 0 ? std::min(job.motion, maximumMotion) : 0.0;
    if (waitingForMotion_) {
        FrameScore score = *waitingForMotion_;
        waitingForMotion_.reset();
        // Takes the smaller of the frame's own motion, still in previousSad_, and this pair's: 3.0
        // then 1.2 gives 1.2. previousSad_ may therefore change only after this block. A pair that
        // is not scored itself completes the waiting frame too.
        score.features[static_cast<size_t>(Feature::motion2)] = score.frameNum == 0 ? 0.0 : std::min(previousSad_, sad);
        score.vmaf = model_.predict(score.features);
        scores_.push_back(score);
    }
    previousSad_ = sad;
    if (job.scored) {
        FrameScore score;
        score.frameNum = job.index;
        score.features[static_cast<size_t>(Feature::adm2)] = job.features.adm2;
        for (int s = 0; s < 4; ++s)
            score.features[static_cast<size_t>(Feature::vifScale0) + static_cast<size_t>(s)] = job.features.vif[static_cast<size_t>(s)];
        waitingForMotion_ = score;
    }
}

std::vector<FrameScore> VmafScorer::finish(std::stop_token stop) {
    while (!inFlight_.empty()) {
        checkCancelled(stop);
        drainFront();
    }
    if (waitingForMotion_) {
        FrameScore score = *waitingForMotion_;
        waitingForMotion_.reset();
        // No pair follows, so the frame's own motion stands alone. previousSad_ still belongs to
        // it, because a later pair would have completed the frame in settle.
        score.features[static_cast<size_t>(Feature::motion2)] = score.frameNum == 0 ? 0.0 : previousSad_;
        score.vmaf = model_.predict(score.features);
        scores_.push_back(score);
    }
    return std::move(scores_);
}

} // namespace shrinkwell::vmaf
