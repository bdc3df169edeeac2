#pragma once
// What the library's Recently Deleted holds (items and bytes), read on a worker, and emptying it when
// the user asks: the Overview's line and the File menu's confirmation read their words here.
#include "library/PhotoLibraryService.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

// The two library calls it makes; tests put fakes in.
struct RecentlyDeletedAccess {
    std::function<PhotoLibraryService::RecentlyDeleted()> read = PhotoLibraryService::recentlyDeleted;
    std::function<std::int64_t()> empty = PhotoLibraryService::emptyRecentlyDeleted;
};

class RecentlyDeletedSpace {
public:
    using Contents = PhotoLibraryService::RecentlyDeleted;
    using Access = RecentlyDeletedAccess;
    // What came of emptying: nothing, or the sentence of the failure.
    using Done = std::function<void(std::optional<std::string> failure)>;

    // Of the items named by local identifier, the files that no copy carries and Originals does not
    // keep: the confirmation names them. Called on the main thread.
    using LostFiles = std::function<std::vector<std::string>(const std::set<std::string>& identifiers)>;

    explicit RecentlyDeletedSpace(MainQueue& main, Access access = {}, LostFiles lostFiles = {});
    ~RecentlyDeletedSpace();
    RecentlyDeletedSpace(const RecentlyDeletedSpace&) = delete;
    RecentlyDeletedSpace& operator=(const RecentlyDeletedSpace&) = delete;

    // Reads the contents again on a worker; `changed` follows when they differ, then `then` runs on
    // the main thread.
    void refresh(std::function<void()> then = {});
    const Contents& contents() const { return contents_; }
    bool holdsSomething() const { return contents_.count > 0; }
    bool isEmptying() const { return emptying_; }
    Signal<> changed;

    // Removes everything in Recently Deleted on a worker; `done` runs on the main thread, after which
    // the contents are read again. Does nothing while emptying.
    void empty(Done done);

    // "Recently Deleted holds 4 items (12.3 MB)."
    std::string lineText() const;
    static std::string confirmationTitle() { return "Empty Recently Deleted?"; }
    std::string confirmationMessage() const;
    static std::string confirmButton() { return "Empty Recently Deleted"; }

private:
    void publish(Contents contents);

    Access access_;
    LostFiles lostFiles_;
    Contents contents_;
    bool emptying_ = false;
    MainQueueAnchor<RecentlyDeletedSpace> anchor_;
    // Its thread is started by the pools' starter: the window's thread never starts or joins one.
    TaskPool emptier_{1, "Shrinkwell.empt"};
    // One thread, so reads answer in order. A read waits for the library while an import writes into
    // it; a new refresh queues behind it instead of waiting for it on the main thread.
    TaskPool reader_{1, "Shrinkwell.rdel"};
};

} // namespace shrinkwell
