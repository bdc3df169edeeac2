#include "queue/JournalDigest.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>

namespace shrinkwell {

namespace {

std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::string normalText(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// The hash of the path made normal. The paths a journal names are normal already nearly always, and
// are hashed as they are: making them normal again costs a start more than the rest of their fold.
std::uint64_t normalHash(const std::string& path) {
    bool normal = !path.empty() && !path.ends_with('/');
    for (std::size_t start = 0; normal && start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = std::string_view(path).substr(start, end - start);
        normal = part != "." && part != ".." && (!part.empty() || start == 0);
        start = end + 1;
    }
    return hashOf(normal ? path : normalText(path));
}

bool isPhoto(const Journal::Record& r) { return r.kind == "photo" || r.kind == "livePhoto"; }

// Whether `line` finishes a move of its item before it: a "validated" line every move, an "archived"
// line the archives.
bool finishes(const Journal::Record& line, bool archive) {
    return line.status == Journal::validated || (archive && line.status == Journal::archived);
}

} // namespace

void JournalDigest::ChangingKeys::note(std::string_view key, bool in) {
    text_ += key;
    changes_.push_back({text_.size(), in});
}

std::string_view JournalDigest::ChangingKeys::keyOf(std::size_t change) const {
    const std::size_t start = change == 0 ? 0 : changes_[change - 1].end;
    return std::string_view(text_).substr(start, changes_[change].end - start);
}

void JournalDigest::ChangingKeys::add(std::string_view key) {
    note(key, true);
    added_.set(hashOf(key), 1);
}

void JournalDigest::ChangingKeys::remove(std::string_view key) {
    // Most removals are of keys never added (a photo's every line that does not settle it): only
    // the few that may change something are noted.
    if (added_.find(hashOf(key)) || keys_.contains(key)) note(key, false);
}

void JournalDigest::ChangingKeys::settle() {
    if (changes_.empty()) return;
    // Each key's last change in the batch decides.
    std::vector<std::size_t> order(changes_.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keyOf(a) < keyOf(b); });
    std::vector<std::string_view> added, removed; // in order
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::string_view key = keyOf(order[at]);
        if (at + 1 < order.size() && keyOf(order[at + 1]) == key) continue; // a later change of it follows
        if (changes_[order[at]].in) added.push_back(key);
        else if (keys_.contains(key)) removed.push_back(key);
    }
    if (!removed.empty()) {
        std::vector<std::string_view> kept;
        for (const std::string_view key : keys_)
            if (!std::binary_search(removed.begin(), removed.end(), key)) kept.push_back(key);
        keys_ = KeySet(std::move(kept));
    }
    if (keys_.empty()) keys_ = KeySet(std::move(added)); // a start's read: no copy of each key
    else if (!added.empty()) keys_ = keys_.with(std::vector<std::string>(added.begin(), added.end()));
    // Given back, not cleared: a start's batch would otherwise stay for the process's life.
    std::string().swap(text_);
    std::vector<Change>().swap(changes_);
    added_ = HashMap();
}

void JournalDigest::LineIndex::settle() {
    if (recent_.empty()) return;
    std::sort(recent_.begin(), recent_.end());
    if (sorted_.empty()) { // a start's read: the batch becomes the index as it is, with no second copy
        recent_.shrink_to_fit();
        sorted_.swap(recent_);
        return;
    }
    const auto middle = sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
    std::inplace_merge(sorted_.begin(), middle, sorted_.end());
    recent_.clear();
    recent_.shrink_to_fit();
}

void JournalDigest::HashSet::settle() {
    if (recent_.empty()) return;
    std::sort(recent_.begin(), recent_.end());
    const auto middle = sorted_.insert(sorted_.end(), recent_.begin(), std::unique(recent_.begin(), recent_.end()));
    std::inplace_merge(sorted_.begin(), middle, sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    recent_.clear();
    recent_.shrink_to_fit();
}

std::size_t JournalDigest::HashMap::slotOf(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = key & mask; // the keys are hashes already
    while (slots_[slot].first != 0 && slots_[slot].first != key) slot = (slot + 1) & mask;
    return slot;
}

std::optional<std::uint64_t> JournalDigest::HashMap::find(std::uint64_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const auto& [key, value] = slots_[slotOf(std::max<std::uint64_t>(hash, 1))];
    return key == 0 ? std::nullopt : std::optional(value);
}

void JournalDigest::HashMap::set(std::uint64_t hash, std::uint64_t value) {
    const std::uint64_t key = std::max<std::uint64_t>(hash, 1); // 0 marks an empty slot
    // At most seven eighths full: a start's hundred thousand items then fit in 2 MiB instead of 4, and
    // the few more probes cost nothing beside the line's parse.
    if ((used_ + 1) * 8 > slots_.size() * 7) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> old(std::max<std::size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        for (const auto& entry : old)
            if (entry.first != 0) slots_[slotOf(entry.first)] = entry;
    }
    auto& slot = slots_[slotOf(key)];
    if (slot.first == 0) {
        slot.first = key;
        ++used_;
    }
    slot.second = value;
}

std::vector<std::uint64_t> JournalDigest::LineIndex::offsetsOf(std::uint64_t hash) const {
    std::vector<std::uint64_t> offsets;
    const std::uint64_t first = entry(hash, 0);
    for (auto found = std::lower_bound(sorted_.begin(), sorted_.end(), first);
         found != sorted_.end() && (*found & ~maxOffset) == first; ++found)
        offsets.push_back(*found & maxOffset);
    return offsets;
}

void JournalDigest::add(const Journal::Record& r, std::uint64_t offset) {
    lines_.add(hashOf(r.assetIdentifier), offset);
    foldFinished(r);
    foldImport(r);
    foldSettled(r);
    foldMove(r);
}

void JournalDigest::settle() {
    for (auto* keys : {&completed_, &importedCopies_, &settledPhotos_}) keys->settle();
    lines_.settle();
    finished_.settle();
}

void JournalDigest::foldFinished(const Journal::Record& r) {
    // What validatedCopies_ holds: a copy's hash is never taken for either mark.
    constexpr std::uint64_t noCopy = 0, withdrawn = 1;
    const auto copyHash = [](const std::string& path) { return std::max<std::uint64_t>(hashOf(path), 2); };
    if (r.status == Journal::validated) {
        completed_.add(r.assetIdentifier);
        validatedCopies_.set(hashOf(r.assetIdentifier), r.compressedPath ? copyHash(*r.compressedPath) : noCopy);
        return;
    }
    if (r.status != Journal::error || !r.compressedPath) return;
    if (validatedCopies_.find(hashOf(r.assetIdentifier)) != copyHash(*r.compressedPath)) return;
    completed_.remove(r.assetIdentifier);
    validatedCopies_.set(hashOf(r.assetIdentifier), withdrawn);
}
void JournalDigest::foldImport(const Journal::Record& r) {
    if (r.importedAssetIdentifier && *r.importedAssetIdentifier != r.assetIdentifier)
        importedCopies_.add(*r.importedAssetIdentifier);
}

void JournalDigest::foldSettled(const Journal::Record& r) {
    if (!isPhoto(r)) return;
    // The last line about a photo decides: a later run that validated it unsettles it. Only a
    // verdict on the file settles it; a failure for any other reason, or from a journal that did
    // not say, leaves it to be offered again, and the next run decides anew.
    if (r.status == Journal::skipped || (r.status == Journal::error && r.fileVerdict == true))
        settledPhotos_.add(r.assetIdentifier);
    else settledPhotos_.remove(r.assetIdentifier);
}

void JournalDigest::foldMove(const Journal::Record& r) {
    if (Journal::movedPath(r)) {
        open_[r.assetIdentifier].push_back(r);
        return;
    }
    if (r.status == Journal::unplaced) {
        const auto item = open_.find(r.assetIdentifier);
        if (item == open_.end()) return;
        auto& moves = item->second;
        const auto voided = std::find_if(moves.rbegin(), moves.rend(), [&](const Journal::Record& move) {
            return Journal::voids(r, move);
        });
        if (voided != moves.rend()) moves.erase(std::next(voided).base());
        if (moves.empty()) open_.erase(item);
        return;
    }
    if (r.status != Journal::validated && r.status != Journal::archived) return;
    // Every path a finishing line names is finished, and so is each file its run moved into place
    // before it (named in it or not, like a Live Photo's second file).
    const auto finish = [&](const std::string& path) { finished_.add(normalHash(path)); };
    if (r.compressedPath) finish(*r.compressedPath);
    if (r.originalPath) finish(*r.originalPath);
    for (const auto& path : r.originalPaths.value_or(std::vector<std::string>{})) finish(path);
    const auto item = open_.find(r.assetIdentifier);
    if (item == open_.end()) return;
    std::erase_if(item->second, [&](const Journal::Record& move) {
        // Only its own run's moves: another run of the item (a failed one, cleared meanwhile) left
        // its own unfinished, and they stay to be removed. Lines of earlier versions name no run.
        if (move.run != r.run || !finishes(r, move.status == Journal::archiving)) return false;
        finish(*Journal::movedPath(move));
        return true;
    });
    if (item->second.empty()) open_.erase(item);
}

std::vector<std::uint64_t> JournalDigest::offsetsOf(std::string_view item) const {
    return lines_.offsetsOf(hashOf(item));
}

std::vector<Journal::UnfinishedMove> JournalDigest::unfinishedMoves() const {
    std::vector<Journal::UnfinishedMove> moves;
    for (const auto& [item, lines] : open_)
        for (const auto& line : lines)
            moves.push_back({line, finished_.contains(normalHash(*Journal::movedPath(line)))});
    return moves;
}

} // namespace shrinkwell
