/*
 * Folds journal lines into a map from each item to its last validated copy, so the order of the
 * calls to add decides the result.
 */
#include "queue/CompletedItems.h"

namespace shrinkwell {

void CompletedItems::add(const Journal::Record& line) {
    if (line.status == Journal::validated) {
        copies_.insert_or_assign(line.assetIdentifier, line.compressedPath);
        return;
    }
    if (line.status != Journal::error || !line.compressedPath) return;
    // An error naming an earlier copy than the last validated one leaves the item done.
    if (const auto done = copies_.find(line.assetIdentifier); done != copies_.end() && done->second == line.compressedPath)
        copies_.erase(done);
}

std::set<std::string> CompletedItems::identifiers() const {
    std::set<std::string> items;
    for (const auto& entry : copies_) items.insert(items.end(), entry.first);
    return items;
}

} // namespace shrinkwell
