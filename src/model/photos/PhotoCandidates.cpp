/*
 * Cuts a candidate list into blocks of 256 and finds a candidate by plain division, so position
 * 300 is slot 44 of block 1. That works only while every block except the last is full, which the
 * constructor, push_back and pop_back all maintain. Each change to an existing list passes through
 * writable, which swaps a block shared with another list for a private copy before it is touched.
 */
#include "model/photos/PhotoCandidates.h"

#include <algorithm>
#include <stdexcept>

namespace shrinkwell {

PhotoCandidates::PhotoCandidates(std::vector<PhotoCandidate> candidates) : size_(candidates.size()) {
    // Rounds up so a partly filled last block is counted: 600 candidates need 3 blocks.
    blocks_.reserve((size_ + blockSize - 1) / blockSize);
    for (std::size_t from = 0; from < size_; from += blockSize) {
        auto block = std::make_shared<Block>();
        block->reserve(blockSize);
        const std::size_t to = std::min(size_, from + blockSize);
        std::move(candidates.begin() + std::ptrdiff_t(from), candidates.begin() + std::ptrdiff_t(to), std::back_inserter(*block));
        blocks_.push_back(std::move(block));
    }
}

const PhotoCandidate& PhotoCandidates::at(std::size_t at) const {
    if (at >= size_) throw std::out_of_range("PhotoCandidates::at");
    return (*this)[at];
}

// Only the owner makes copies, so a block held once is held by nobody else, also not a worker.
PhotoCandidates::Block& PhotoCandidates::writable(std::size_t block) {
    auto& held = blocks_[block];
    if (held.use_count() > 1) {
        auto own = std::make_shared<Block>();
        // Reserving before the assignment leaves room for a full block, so later push_backs need
        // not move its candidates.
        own->reserve(blockSize);
        *own = *held;
        held = std::move(own);
    }
    return *held;
}

// Get the reference afresh after the list was copied: a write through an older one would also show
// in the copy that shares the block.
PhotoCandidate& PhotoCandidates::change(std::size_t at) { return writable(at / blockSize)[at % blockSize]; }

void PhotoCandidates::push_back(PhotoCandidate candidate) {
    // A multiple of the block size means there is no block yet or the last one is full.
    if (size_ % blockSize == 0) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->reserve(blockSize);
    }
    writable(blocks_.size() - 1).push_back(std::move(candidate));
    ++size_;
}

void PhotoCandidates::pop_back() {
    writable(blocks_.size() - 1).pop_back();
    // Dropping the emptied block keeps push_back right: going from 257 to 256 candidates removes
    // block 1, and the next push adds it anew.
    if (--size_ % blockSize == 0) blocks_.pop_back();
}

bool PhotoCandidates::operator==(const PhotoCandidates& other) const {
    return size_ == other.size_ && std::equal(begin(), end(), other.begin());
}

} // namespace shrinkwell
