#pragma once
// A library of sample photos that the test describes: which photos are there, which are only in
// the cloud, and what each measures; measuring can be held until the test lets it go.
#include "photo/estimate/PhotoSampler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace shrinkwell::test {

class FakeSamples {
public:
    std::set<std::string> gone;        // no asset any more
    std::set<std::string> cloudOnly;   // an asset, but nothing on this computer
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> sizes; // else 1000 -> 500

    PhotoSampler::Source source() {
        return {.assets =
                    [this](const std::vector<std::string>& ids) {
                        ++fetches;
                        std::map<std::string, photos::Asset> found;
                        for (const auto& id : ids)
                            if (!gone.count(id)) found[id].localIdentifier = id;
                        return found;
                    },
                .measure = [this](const PhotoCandidate& photo, const photos::Asset&, const PhotoSampler::Job& job,
                                  std::stop_token) { return measure(photo, job); }};
    }

    // Holds every measure until release(), but for the first `passing` ones.
    void hold(int passing = 0) {
        std::lock_guard lock(mutex_);
        held_ = true;
        passing_ = passing;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= count; });
    }
    std::vector<std::string> measured() const {
        std::lock_guard lock(mutex_);
        return measured_;
    }
    std::map<std::string, std::optional<std::int64_t>> limits() const {
        std::lock_guard lock(mutex_);
        return limits_;
    }

    std::atomic<int> fetches = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<int> leastNice = 100; // the lowest nice value a measure ran at

private:
    std::optional<PhotoSampler::Sample> measure(const PhotoCandidate& photo, const PhotoSampler::Job& job) {
        const int now = ++running_;
        const int nice = ::getpriority(PRIO_PROCESS, 0); // this thread's own on Linux
        for (int least = leastNice; nice < least && !leastNice.compare_exchange_weak(least, nice);) {
        }
        for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
        }
        {
            std::unique_lock lock(mutex_);
            measured_.push_back(photo.id);
            limits_[photo.id] = job.maxPixels;
            if (passing_ > 0) {
                --passing_;
            } else {
                ++waiting_;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !held_; });
                --waiting_;
            }
        }
        --running_;
        if (cloudOnly.count(photo.id)) return std::nullopt;
        auto size = sizes.count(photo.id) ? sizes.at(photo.id) : std::pair<std::int64_t, std::int64_t>(1000, 500);
        return PhotoSampler::Sample{photo.id, size.first, size.second};
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int passing_ = 0;
    int waiting_ = 0;
    std::atomic<int> running_ = 0;
    std::vector<std::string> measured_;
    std::map<std::string, std::optional<std::int64_t>> limits_;
};

} // namespace shrinkwell::test
