#pragma once
// A copy written into a locked temporary beside its target, synced and keeping the original's dates
// (which imports and exports read), then renamed into place: a file named by a committed row is
// whole on disk, and a crash leaves only a temporary that the next opening removes.
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <stop_token>

namespace shrinkwell::photos {

class SyncedCopy {
public:
    // Copies `from` into the temporary; throws a file error, or CancelledError when stopped.
    SyncedCopy(const std::filesystem::path& from, std::filesystem::path to, const std::function<void(double)>& progress = {},
               std::stop_token stop = {});
    ~SyncedCopy();
    SyncedCopy(const SyncedCopy&) = delete;
    SyncedCopy& operator=(const SyncedCopy&) = delete;

    // Renames the temporary into place.
    void place();

private:
    // 0, or the errno that stopped the copy.
    int copy(int in, const std::function<void(double)>& progress, std::stop_token stop);
    void discard() noexcept;

    std::filesystem::path to_;
    std::filesystem::path temporary_;
    UniqueFd out_; // open and locked while the temporary exists
};

// A synced copy of `from` at `to`, in place at once.
void copySynced(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes the folder's entries durable; a folder that cannot be opened is passed by.
void syncFolder(const std::filesystem::path& folder);

} // namespace shrinkwell::photos
