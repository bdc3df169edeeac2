#pragma once
// What the overview's buttons do with a whole line: open its list in the media browser, or queue
// every item of it and say what came of that.
#include "appmodel/Enqueuer.h"
#include "appmodel/overview/OverviewData.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

namespace OverviewActions {

// Photos of a line that a rule of their kind keeps as they are (a RAW pair with RAW off, say), with
// that rule's reason. The line does not count them among its items.
struct KeptGroup {
    std::string reason;
    int count = 0;
    bool operator==(const KeptGroup&) const = default;
};

// How queueing a line ended, once its photos were checked.
struct QueueReport {
    int offered = 0;  // items the line counts
    int allowed = 0;  // of those, items that may be queued at all
    int earlier = 0;  // of those, items done, failed or kept as they are before: only Retry runs them again
    bool photos = false;
    EnqueueOutcome outcome;
    std::vector<KeptGroup> kept; // the line's other photos, by reason in the order first met
    bool operator==(const QueueReport&) const = default;
};

// The items a line stands for and counts: its photos by the line they are counted in, or its videos
// by the resolution rule, leaving out those with no saving left (done, made earlier, kept as is) and
// those waiting or running in the queue. The photos a rule of their kind keeps as they are go to
// `kept` instead, when given.
std::vector<MediaItem> items(const OverviewData::Line& line, const std::vector<MediaItem>& videos,
                             const std::optional<PhotoCandidates>& photos, const MediaRowContext& context,
                             std::int64_t minLongestSide, std::vector<KeptGroup>* kept = nullptr);

// What adding a line would do, worked out before anything is asked: the items that may be queued at
// all, and how many of them the queue would take (not those waiting or running already, nor those
// done, failed or kept as they are before).
struct AddPlan {
    std::vector<MediaItem> allowed;
    QueueReport report; // without its outcome yet
    int adding = 0;
    OverviewData::Line adds; // the line's figures over what the queue would take, for the question
};
AddPlan plan(AppModel& model, const OverviewData::Line& line);

// Works a plan out a slice of the line's items at a time, on the main thread: a line of ten thousand
// photos costs the window about a tenth of a second, which would stop it in one piece. The photos,
// videos and row context are read as they are when it starts; the queue's state as each slice is taken.
class AddPlanner {
public:
    static constexpr std::size_t defaultSlice = 200;

    AddPlanner(AppModel& model, OverviewData::Line line);
    // Takes up to `slice` more items; true once the plan is whole (then take() it).
    bool step(std::size_t slice = defaultSlice);
    AddPlan take();
    const OverviewData::Line& line() const { return line_; }

private:
    AppModel& model_;
    OverviewData::Line line_;
    MediaRowContext context_;
    std::optional<PhotoCandidates> photos_;
    std::vector<MediaItem> videos_; // of a video line only
    std::size_t next_ = 0;
    std::size_t offered_ = 0;
    std::vector<std::size_t> taken_; // places in plan_.allowed of the items the queue would take
    std::vector<KeptGroup> kept_;
    AddPlan plan_;
    bool whole_ = false;
};

// Queues the line's items that may be queued; `done` runs on the main thread once the photo run
// check has answered.
void enqueue(AppModel& model, const OverviewData::Line& line, std::function<void(const QueueReport&)> done);
void enqueue(AppModel& model, AddPlan plan, std::function<void(const QueueReport&)> done);

// Why the items of a line that adding it leaves out stay out, as far as that is known before anything
// is queued: done or failed before, no smaller copy (or for videos a lost Dolby Vision layer), or kept
// as they are by a rule of their kind. Empty when it leaves none out. For the question too.
std::string leftOutSentences(const QueueReport& report);
// The sentence for a request that queued nothing and asks nothing of the user; none otherwise.
std::optional<std::string> nothingAddedMessage(const QueueReport& report);
// The title of the answer to a request that queued something: "Added 2 photos".
std::string addedTitle(const QueueReport& report);
// For a request that queued some of the line's items but not all, or left out photos a rule keeps as
// they are: how many went in, and why the others did not. None otherwise, and while the photo run
// question is open (it speaks for itself).
std::optional<std::string> partlyAddedMessage(const QueueReport& report);

// Shows the line's list in the media browser: the photo filter (with no year) or the video
// resolution filter (with no type filter). The caller then switches to that section.
void show(AppModel& model, const OverviewData::Line& line);

} // namespace OverviewActions

} // namespace shrinkwell
