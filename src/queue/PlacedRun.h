#pragma once
// The files one run of a job moved into the Compressed folder before its "validated" line, as the
// journal's "placing" lines tell them: whether each is still the very file placed when the job ends,
// and their removal when the run's record is withdrawn, so that no file of a run that does not count
// stays behind for good. Files a run placed in its own scratch folders (the measured route's encodes,
// of which it may set one aside for a better one) go with those folders and are none of these.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace shrinkwell {

class PlacedRun {
public:
    // The run of `item` that wrote the item's last "validated" line in `journal` since `since`
    // (seconds since the epoch): the files directly in `compressed` its "placing" lines named after the
    // "validated" line before it, or after `since`. None with an empty journal path.
    PlacedRun(const std::filesystem::path& journal, const std::string& item, double since,
              const std::filesystem::path& compressed);

    // The first placed file (the copy at `output` first, which counts when no line names it and a
    // regular file is there) that is gone or no longer the file the run placed; none when all are in place.
    std::optional<std::filesystem::path> firstLost(const std::filesystem::path& output) const;

    // Removes each placed file still the very file placed, by the rule of UnfinishedPlacings: a copy's
    // name directly in the Compressed folder, reached without a link or "..", never a file with a second
    // name. Never throws.
    void remove() const;

private:
    std::filesystem::path compressed_;
    std::map<std::string, std::optional<std::string>> placed_; // normal path: the identity its line recorded
};

} // namespace shrinkwell
