#include "queue/JournalDigest.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace shrinkwell {

namespace {

std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::string normalText(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

bool isPhoto(const Journal::Record& r) { return r.kind == "photo" || r.kind == "livePhoto"; }

// Whether `line` finishes a move of its item before it: a "validated" line every move, an "archived"
// line the archives.
bool finishes(const Journal::Record& line, bool archive) {
    return line.status == Journal::validated || (archive && line.status == Journal::archived);
}

} // namespace

void JournalDigest::ChangingKeys::remove(std::string_view key) {
    // Most removals are of keys never added (a photo's every line that does not settle it): only
    // the few that change something are noted.
    const auto found = pending_.find(std::string(key));
    if (found != pending_.end()) found->second = false;
    else if (keys_.contains(key)) pending_.emplace(std::string(key), false);
}

void JournalDigest::ChangingKeys::settle() {
    if (pending_.empty()) return;
    std::vector<std::string> added;
    bool removes = false;
    for (auto& [key, in] : pending_) {
        if (in) added.push_back(key);
        else removes = removes || keys_.contains(key);
    }
    if (removes) {
        std::vector<std::string> kept;
        for (std::string_view key : keys_)
            if (const auto change = pending_.find(std::string(key)); change == pending_.end() || change->second)
                kept.emplace_back(key);
        keys_ = KeySet(std::move(kept));
    }
    keys_ = keys_.with(std::move(added));
    pending_.clear();
}

void JournalDigest::HashIndex::settle() {
    if (recent_.empty()) return;
    // Stable, so a hash's values keep the order they came in.
    std::stable_sort(recent_.begin(), recent_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto middle = sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
    std::inplace_merge(sorted_.begin(), middle, sorted_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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

std::vector<std::uint64_t> JournalDigest::HashIndex::valuesOf(std::uint64_t hash) const {
    std::vector<std::uint64_t> values;
    auto found = std::lower_bound(sorted_.begin(), sorted_.end(), hash,
                                  [](const auto& entry, std::uint64_t h) { return entry.first < h; });
    for (; found != sorted_.end() && found->first == hash; ++found) values.push_back(found->second);
    return values;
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
    const auto copyHash = [](const std::string& path) { return std::max<std::uint64_t>(hashOf(path), 1); };
    if (r.status == Journal::validated) {
        completed_.add(r.assetIdentifier);
        validatedCopies_.insert_or_assign(hashOf(r.assetIdentifier), r.compressedPath ? copyHash(*r.compressedPath) : 0);
        return;
    }
    if (r.status != Journal::error || !r.compressedPath) return;
    const auto done = validatedCopies_.find(hashOf(r.assetIdentifier));
    if (done == validatedCopies_.end() || done->second != copyHash(*r.compressedPath)) return;
    completed_.remove(r.assetIdentifier);
    validatedCopies_.erase(done);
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
    if (r.status != Journal::validated && r.status != Journal::archived) return;
    // Every path a finishing line names is finished, and so is each file its run moved into place
    // before it (named in it or not, like a Live Photo's second file).
    const auto finish = [&](const std::string& path) { finished_.add(hashOf(normalText(path))); };
    if (r.compressedPath) finish(*r.compressedPath);
    if (r.originalPath) finish(*r.originalPath);
    for (const auto& path : r.originalPaths.value_or(std::vector<std::string>{})) finish(path);
    const auto item = open_.find(r.assetIdentifier);
    if (item == open_.end()) return;
    std::erase_if(item->second, [&](const Journal::Record& move) {
        if (!finishes(r, move.status == Journal::archiving)) return false;
        finish(*Journal::movedPath(move));
        return true;
    });
    if (item->second.empty()) open_.erase(item);
}

std::vector<std::uint64_t> JournalDigest::offsetsOf(std::string_view item) const {
    return lines_.valuesOf(hashOf(item));
}

std::vector<Journal::UnfinishedMove> JournalDigest::unfinishedMoves() const {
    std::vector<Journal::UnfinishedMove> moves;
    for (const auto& [item, lines] : open_)
        for (const auto& line : lines)
            moves.push_back({line, finished_.contains(hashOf(normalText(*Journal::movedPath(line))))});
    return moves;
}

} // namespace shrinkwell
