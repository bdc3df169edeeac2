#pragma once
// The queue's jobs in their order. A job record is over a kilobyte: kept side by side, a removal
// near the front of a long list moved every record behind it, tens of megabytes for one job. Here
// each job keeps its own place in memory and the list orders pointers, so a removal moves eight
// bytes a job and a job's address stays while others come and go.

#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace shrinkwell {

class OrderedJobs {
public:
    using iterator = JobPlaceIterator<OrderedJobs, EncodeJob>;
    using const_iterator = JobPlaceIterator<const OrderedJobs, const EncodeJob>;

    OrderedJobs() = default;
    explicit OrderedJobs(std::vector<EncodeJob> jobs);
    OrderedJobs(OrderedJobs&&) noexcept = default;
    OrderedJobs& operator=(OrderedJobs&&) noexcept = default;
    // A whole copy is asked for by name (copies()), never made by an assignment by mistake.
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    std::size_t size() const { return jobs_.size(); }
    bool empty() const { return jobs_.empty(); }
    EncodeJob& operator[](std::size_t place) { return *jobs_[place]; }
    const EncodeJob& operator[](std::size_t place) const { return *jobs_[place]; }
    EncodeJob& front() { return *jobs_.front(); }
    const EncodeJob& front() const { return *jobs_.front(); }
    EncodeJob& back() { return *jobs_.back(); }
    const EncodeJob& back() const { return *jobs_.back(); }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void reserve(std::size_t count) { jobs_.reserve(count); }
    std::size_t capacity() const { return jobs_.capacity(); }
    void push_back(EncodeJob job) { jobs_.push_back(std::make_unique<EncodeJob>(std::move(job))); }
    // Takes the jobs at these places (ascending, each once) out of the list, the others keeping
    // their order, and gives them in their order, each still in its own place.
    std::vector<std::unique_ptr<EncodeJob>> take(const std::vector<std::size_t>& places);
    // Puts the jobs in the order of their old places: `order` names each place once.
    void arrange(const std::vector<std::size_t>& order);
    std::vector<EncodeJob> copies() const { return {begin(), end()}; }
    operator JobsView() const { return JobsView(jobs_); }

private:
    std::vector<std::unique_ptr<EncodeJob>> jobs_;
};

} // namespace shrinkwell
