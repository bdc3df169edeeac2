/*
 * Keeps a copy of what Recently Deleted holds, for the texts shown to the user, and reads or
 * empties it on two separate workers. Each task takes its own copy of the library call and reports
 * back through a weak anchor, so contents_ and emptying_ are changed by posted code and not by the
 * workers. Emptying always ends with a new read, also when it failed.
 */
#include "appmodel/library/RecentlyDeletedSpace.h"

#include "appmodel/DeletionSummary.h"
#include "model/media/Format.h"

namespace shrinkwell {

RecentlyDeletedSpace::RecentlyDeletedSpace(MainQueue& main, Access access, LostFiles lostFiles)
    : access_(std::move(access)), lostFiles_(std::move(lostFiles)), anchor_(main, *this) {}

RecentlyDeletedSpace::~RecentlyDeletedSpace() { anchor_.release(); }

void RecentlyDeletedSpace::refresh(std::function<void()> then) {
    reader_.submit([weak = anchor_.weak(), read = access_.read, then = std::move(then)](std::stop_token) {
        // After a failed read this default value is published, so earlier contents are replaced
        // and not kept.
        Contents contents;
        try {
            contents = read();
        } catch (const std::exception&) {
            // A library that cannot be read right now holds nothing to offer; the next look tries again.
        }
        weak.later([contents, then](RecentlyDeletedSpace& space) {
            space.publish(contents);
            // Runs after publish, and also when the contents are the same and changed was not
            // emitted.
            if (then) then();
        });
    });
}

void RecentlyDeletedSpace::publish(Contents contents) {
    if (contents == contents_) return;
    contents_ = contents;
    changed.emit();
}

void RecentlyDeletedSpace::empty(Done done) {
    // A call made while emptying is dropped together with its done, which then never runs.
    if (emptying_) return;
    emptying_ = true;
    changed.emit();
    emptier_.submit([weak = anchor_.weak(), empty = access_.empty, done = std::move(done)](std::stop_token) {
        std::optional<std::string> failure;
        try {
            empty();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        weak.later([failure, done](RecentlyDeletedSpace& space) {
            // Cleared first, so that listeners and done find isEmptying false. refresh only queues
            // a read, so done still sees the contents from before it.
            space.emptying_ = false;
            space.changed.emit();
            space.refresh();
            if (done) done(failure);
        });
    });
}

std::string RecentlyDeletedSpace::lineText() const {
    return "Recently Deleted holds " + Format::items(contents_.count) + " (" + Format::byteCount(contents_.bytes) + ").";
}

std::string RecentlyDeletedSpace::confirmationMessage() const {
    const bool one = contents_.count == 1;
    std::string text = std::string(one ? "The " : "All ") + Format::items(contents_.count) + " in Recently Deleted (" +
                       Format::byteCount(contents_.bytes) + ") will be removed from the library for good, and the space " +
                       (one ? "it takes" : "they take") + " is freed. ";
    if (lostFiles_) {
        std::set<std::string> identifiers;
        for (const auto& [identifier, since] : contents_.since) identifiers.insert(identifier);
        if (const auto files = lostFiles_(identifiers); !files.empty()) text += DeletionSummary::lostFilesSentence(files) + " ";
    }
    return text + "This cannot be undone.";
}

} // namespace shrinkwell
