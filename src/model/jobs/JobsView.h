#pragma once
// Reading a run of jobs without knowing how it is held (see queue/OrderedJobs.h).

#include "model/jobs/EncodeJob.h"

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace shrinkwell {

// A random-access iterator by place over a list that gives jobs by place.
template <typename List, typename Job>
class JobPlaceIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = EncodeJob;
    using difference_type = std::ptrdiff_t;
    using pointer = Job*;
    using reference = Job&;

    JobPlaceIterator() = default;
    JobPlaceIterator(List* list, std::size_t at) : list_(list), at_(at) {}

    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[std::size_t(difference_type(at_) + n)]; }
    JobPlaceIterator& operator++() { ++at_; return *this; }
    JobPlaceIterator operator++(int) { auto was = *this; ++at_; return was; }
    JobPlaceIterator& operator--() { --at_; return *this; }
    JobPlaceIterator operator--(int) { auto was = *this; --at_; return was; }
    JobPlaceIterator& operator+=(difference_type n) { at_ = std::size_t(difference_type(at_) + n); return *this; }
    JobPlaceIterator& operator-=(difference_type n) { return *this += -n; }
    friend JobPlaceIterator operator+(JobPlaceIterator it, difference_type n) { return it += n; }
    friend JobPlaceIterator operator+(difference_type n, JobPlaceIterator it) { return it += n; }
    friend JobPlaceIterator operator-(JobPlaceIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const JobPlaceIterator& a, const JobPlaceIterator& b) {
        return difference_type(a.at_) - difference_type(b.at_);
    }
    friend bool operator==(const JobPlaceIterator& a, const JobPlaceIterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const JobPlaceIterator& a, const JobPlaceIterator& b) { return a.at_ <=> b.at_; }

    // The job's place in the list.
    std::size_t place() const { return at_; }

private:
    List* list_ = nullptr;
    std::size_t at_ = 0;
};

// Reads a run of jobs however it is held: the queue's list, whose jobs each have their own place,
// or a vector of jobs. Taken by value where a function only reads jobs, so callers pass either
// without a copy; it must not outlive what it reads.
class JobsView {
public:
    using iterator = JobPlaceIterator<const JobsView, const EncodeJob>;
    using const_iterator = iterator;

    JobsView() = default;
    JobsView(const std::vector<EncodeJob>& jobs) : vector_(&jobs) {}
    // A list written at the call: it lasts as long as the call, which is as long as a view taken
    // as an argument lives (the compiler cannot know that a view is never kept).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    JobsView(std::initializer_list<EncodeJob> jobs) : flat_(jobs.begin()), size_(jobs.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Jobs each in their own place, by pointer.
    JobsView(const std::vector<std::unique_ptr<EncodeJob>>& boxed) : boxed_(&boxed) {}

    // Read as the list or vector is at each call, as a reference to it would be.
    std::size_t size() const { return boxed_ ? boxed_->size() : vector_ ? vector_->size() : size_; }
    bool empty() const { return size() == 0; }
    const EncodeJob& operator[](std::size_t place) const {
        return boxed_ ? *(*boxed_)[place] : vector_ ? (*vector_)[place] : flat_[place];
    }
    const EncodeJob& front() const { return (*this)[0]; }
    const EncodeJob& back() const { return (*this)[size() - 1]; }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }
    std::vector<EncodeJob> copies() const { return {begin(), end()}; }

private:
    const std::vector<std::unique_ptr<EncodeJob>>* boxed_ = nullptr;
    const std::vector<EncodeJob>* vector_ = nullptr;
    const EncodeJob* flat_ = nullptr; // of an initializer list, with size_
    std::size_t size_ = 0;
};

} // namespace shrinkwell
