#pragma once
// Which items the journal tells are done, read as a fold over its lines in file order.
#include "queue/Journal.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace shrinkwell {

// A "validated" line makes its item done. An "error" line of the item that names the very copy its
// last "validated" line named withdraws that: the run found the copy gone after recording it, so the
// item is not done and may be queued again.
class CompletedItems {
public:
    void add(const Journal::Record& line);
    bool contains(const std::string& item) const { return copies_.contains(item); }
    std::set<std::string> identifiers() const;

private:
    std::map<std::string, std::optional<std::string>> copies_; // item: the copy its last "validated" line names
};

} // namespace shrinkwell
