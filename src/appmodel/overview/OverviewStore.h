#pragma once
// Keeps the overview's last figures between visits of the page and works them out again, off the
// main thread, after any of their inputs changed: at most once per settle delay, never while nobody
// watches, and never publishing a result whose inputs changed while it was computed. Main thread.
#include "appmodel/overview/OverviewData.h"
#include "appmodel/overview/OverviewPaces.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shrinkwell {

class AppModel;

// Everything the figures are computed from, as value copies.
struct OverviewInputs {
    std::vector<MediaItem> videos;
    std::optional<PhotoCandidates> photos; // none while photos were not scanned; shares the index's candidates
    MediaRowContext context;
    std::int64_t minLongestSide = 2560;
    OverviewPaces paces;
};

// What the page shows: the figures and the paces of this computer.
struct OverviewFigures {
    OverviewData data;
    OverviewPaces paces;
    bool operator==(const OverviewFigures&) const = default;
};

class OverviewStore {
public:
    // The inputs as they stand now; none while there is no library to sum up.
    using Gather = std::function<std::optional<OverviewInputs>()>;
    // Runs work off the main thread; none: the thread the store keeps for it.
    using Run = std::function<void(std::function<void()>)>;

    static constexpr std::chrono::milliseconds settleDelay{300};

    // `jobStatus`: the status of an item's job now, to settle kept figures with when the page appears.
    OverviewStore(MainQueue& main, Gather gather, Run run = {}, OverviewData::JobStatusOf jobStatus = {});
    // Follows the model's item lists, photo data, both estimate stores, the queue's job states, the
    // per-video qualities, the processed items and the settings.
    OverviewStore(MainQueue& main, AppModel& model);
    ~OverviewStore();
    OverviewStore(const OverviewStore&) = delete;
    OverviewStore& operator=(const OverviewStore&) = delete;

    // None until the first computation finished.
    const std::optional<OverviewFigures>& figures() const { return figures_; }
    // Emitted when new figures differ from the stored ones.
    Signal<> figuresChanged;

    // Something the figures depend on changed.
    void inputsChanged();
    // While watched, a change leads to a computation after the settle delay; a change made while
    // nobody watched is computed once watching starts again, and until then the kept figures let go
    // of the items whose jobs ended meanwhile. Each page on screen says true once when it appears and
    // false once when it goes.
    void setWatched(bool watched);
    bool isWatched() const { return watchers_ > 0; }

    int computationsStarted() const { return started_; }

private:
    void schedule();
    void start();
    void finish(std::uint64_t generation, OverviewFigures figures);
    void runOffMain(std::function<void()> work);

    MainQueue& main_;
    Gather gather_;
    Run run_;
    OverviewData::JobStatusOf jobStatus_;
    std::vector<Connection> observers_;
    std::optional<OverviewFigures> figures_;
    std::uint64_t generation_ = 1;           // counts input changes
    std::optional<std::uint64_t> computed_;  // the generation the stored figures reflect
    int watchers_ = 0;
    bool scheduled_ = false;
    bool running_ = false;
    int started_ = 0;
    MainQueueAnchor<OverviewStore> anchor_{main_, *this};
    // One thread kept for the computations, started by the pools' starter: a change on the window's
    // thread never starts or joins one. Last, so a computation ends before what it posts to goes.
    TaskPool worker_{1, "Shrinkwell.ovw"};
};

} // namespace shrinkwell
