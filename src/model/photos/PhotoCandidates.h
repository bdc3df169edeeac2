#pragma once
// The photo candidates of an index, held in blocks that copies share: a copy costs one pointer per
// block, so a whole library can be handed to a worker as it is, and a change copies only the block
// it touches while a copy still holds that block.
#include "model/photos/PhotoCandidate.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace shrinkwell {

class PhotoCandidates {
public:
    static constexpr std::size_t blockSize = 256;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PhotoCandidate;
        using difference_type = std::ptrdiff_t;
        using pointer = const PhotoCandidate*;
        using reference = const PhotoCandidate&;

        const_iterator() = default;
        reference operator*() const { return (*owner_)[at_]; }
        pointer operator->() const { return &(*owner_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        friend class PhotoCandidates;
        const_iterator(const PhotoCandidates* owner, std::size_t at) : owner_(owner), at_(at) {}
        const PhotoCandidates* owner_ = nullptr;
        std::size_t at_ = 0;
    };

    PhotoCandidates() = default;
    PhotoCandidates(std::vector<PhotoCandidate> candidates); // NOLINT: a list converts as it is
    PhotoCandidates(std::initializer_list<PhotoCandidate> candidates) : PhotoCandidates(std::vector(candidates)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const PhotoCandidate& operator[](std::size_t at) const { return (*blocks_[at / blockSize])[at % blockSize]; }
    const PhotoCandidate& at(std::size_t at) const;
    const PhotoCandidate& front() const { return (*this)[0]; }
    const PhotoCandidate& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The candidate at `at`, for a change: its block is copied first when a copy shares it.
    PhotoCandidate& change(std::size_t at);
    void push_back(PhotoCandidate candidate);
    void pop_back();

    // A plain list, for readers that keep one (a whole copy of every candidate).
    explicit operator std::vector<PhotoCandidate>() const { return {begin(), end()}; }
    bool operator==(const PhotoCandidates& other) const;

private:
    using Block = std::vector<PhotoCandidate>;
    Block& writable(std::size_t block);

    std::vector<std::shared_ptr<Block>> blocks_;
    std::size_t size_ = 0;
};

} // namespace shrinkwell
