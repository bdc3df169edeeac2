#include "runtime/KeySet.h"

#include <algorithm>
#include <ostream>

namespace shrinkwell {

std::string_view KeySet::Iterator::operator*() const {
    const std::uint32_t start = index_ == 0 ? 0 : block_->ends[index_ - 1];
    return std::string_view(block_->text).substr(start, block_->ends[index_] - start);
}

KeySet::KeySet(std::initializer_list<std::string_view> keys) : KeySet(std::vector<std::string>(keys.begin(), keys.end())) {}

KeySet::KeySet(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;
    auto block = std::make_shared<Block>();
    std::size_t bytes = 0;
    for (const auto& key : keys) bytes += key.size();
    block->text.reserve(bytes);
    block->ends.reserve(keys.size());
    for (const auto& key : keys) {
        block->text += key;
        block->ends.push_back(std::uint32_t(block->text.size()));
    }
    block_ = std::move(block);
}

bool KeySet::contains(std::string_view key) const {
    std::size_t low = 0, high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (*Iterator(block_.get(), middle) < key) low = middle + 1;
        else high = middle;
    }
    return low < size() && *Iterator(block_.get(), low) == key;
}

KeySet KeySet::merged(const KeySet& a, const KeySet& b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    auto block = std::make_shared<Block>();
    block->text.reserve(a.block_->text.size() + b.block_->text.size());
    block->ends.reserve(a.size() + b.size());
    const auto add = [&](std::string_view key) {
        block->text += key;
        block->ends.push_back(std::uint32_t(block->text.size()));
    };
    auto x = a.begin(), y = b.begin();
    while (x != a.end() || y != b.end()) {
        if (y == b.end() || (x != a.end() && *x < *y)) {
            add(*x++);
        } else {
            if (x != a.end() && !(*y < *x)) ++x; // in both: once
            add(*y++);
        }
    }
    block->text.shrink_to_fit();
    block->ends.shrink_to_fit();
    KeySet result;
    result.block_ = std::move(block);
    return result;
}

KeySet KeySet::with(std::vector<std::string> keys) const { return merged(*this, KeySet(std::move(keys))); }

KeySet KeySet::united(const KeySet& other) const { return merged(*this, other); }

void KeySet::insert(std::string_view key) {
    if (!contains(key)) *this = with({std::string(key)});
}

void KeySet::erase(std::string_view key) {
    if (!contains(key)) return;
    std::vector<std::string> kept;
    kept.reserve(size() - 1);
    for (std::string_view each : *this)
        if (each != key) kept.emplace_back(each);
    *this = KeySet(std::move(kept));
}

bool KeySet::operator==(const KeySet& other) const {
    if (block_ == other.block_) return true;
    if (size() != other.size()) return false;
    return size() == 0 || (block_->text == other.block_->text && block_->ends == other.block_->ends);
}

std::ostream& operator<<(std::ostream& out, const KeySet& keys) {
    out << '{';
    const char* separator = "";
    for (std::string_view key : keys) {
        out << separator << '"' << key << '"';
        separator = ", ";
    }
    return out << '}';
}

} // namespace shrinkwell
