#include "appmodel/overview/OverviewStore.h"

#include "appmodel/AppModel.h"

#include <algorithm>

namespace shrinkwell {

namespace {

std::optional<OverviewInputs> gatherFrom(AppModel& model) {
    if (!model.scan().hasLibrary()) return std::nullopt;
    OverviewInputs inputs;
    inputs.videos = model.videoList().videoItems();
    if (model.scan().photosScanned()) inputs.photos = model.photoList().photoIndex().photos;
    inputs.context = model.rowContext();
    inputs.minLongestSide = model.settings().minLongestSide();
    inputs.paces = OverviewPaces::of(model.queue().jobs());
    return inputs;
}

} // namespace

OverviewStore::OverviewStore(MainQueue& main, Gather gather, Run run, OverviewData::JobStatusOf jobStatus)
    : main_(main), gather_(std::move(gather)), run_(std::move(run)), jobStatus_(std::move(jobStatus)) {}

OverviewStore::OverviewStore(MainQueue& main, AppModel& model)
    : OverviewStore(main, [&model] { return gatherFrom(model); }, {}, [&model](const std::string& key) {
          const ListedJob* job = model.queue().latestJobBySource().find(key);
          return job ? std::optional(job->status) : std::nullopt;
      }) {
    auto changed = [this](const auto&...) { inputsChanged(); };
    for (Signal<>* source : {&model.videoList().videoItemsChanged, &model.photoList().photoDerivedChanged,
                             &model.scan().stateChanged, &model.estimates().estimatesChanged,
                             &model.photoEstimates().ratiosChanged, &model.photoEstimates().exactChanged,
                             &model.enqueuer().videoQualitiesChanged, &model.enqueuer().processedIdentifiersChanged})
        observers_.push_back(source->connect(changed));
    observers_.push_back(model.settings().changed.connect(changed));
    // A job's progress changes no figure; its status, arrival and removal do.
    observers_.push_back(model.queue().jobsChanged.connect([this](const JobListChange& change) {
        if (!change.inserted.empty() || !change.removed.empty() || !change.updated.empty()) inputsChanged();
    }));
}

OverviewStore::~OverviewStore() {
    anchor_.release();
    observers_.clear();
}

void OverviewStore::inputsChanged() {
    ++generation_;
    schedule();
}

void OverviewStore::setWatched(bool watched) {
    const bool appears = watched && watchers_ == 0;
    watchers_ = std::max(0, watchers_ + (watched ? 1 : -1));
    // Shown at once, the kept figures must not offer what ran meanwhile (and may be gone from the
    // library by now, its originals moved): the items whose jobs ended leave them before the page
    // draws them, and the computation that follows counts everything again.
    if (appears && figures_ && computed_ != generation_ && jobStatus_ && figures_->data.settleEndedJobs(jobStatus_))
        figuresChanged.emit();
    schedule();
}

void OverviewStore::schedule() {
    if (!isWatched() || scheduled_ || running_ || computed_ == generation_) return;
    scheduled_ = true;
    // Changes within the delay join this one computation.
    anchor_.laterAfter(settleDelay, [](OverviewStore& store) { store.start(); });
}

void OverviewStore::start() {
    scheduled_ = false;
    if (!isWatched() || computed_ == generation_) return;
    std::optional<OverviewInputs> inputs = gather_();
    if (!inputs) return;
    running_ = true;
    ++started_;
    const std::uint64_t generation = generation_;
    runOffMain([inputs = std::move(*inputs), generation, weak = anchor_.weak()] {
        OverviewFigures figures{OverviewData::compute(inputs.videos, inputs.photos, inputs.context, inputs.minLongestSide),
                                inputs.paces};
        weak.later([generation, figures = std::move(figures)](OverviewStore& store) mutable {
            store.finish(generation, std::move(figures));
        });
    });
}

void OverviewStore::finish(std::uint64_t generation, OverviewFigures figures) {
    running_ = false;
    // Inputs changed while this ran: its figures are already stale, and the next computation follows.
    if (generation != generation_) {
        schedule();
        return;
    }
    computed_ = generation;
    if (figures_ == figures) return;
    figures_ = std::move(figures);
    figuresChanged.emit();
}

void OverviewStore::runOffMain(std::function<void()> work) {
    if (run_) {
        run_(std::move(work));
        return;
    }
    worker_.submit([work = std::move(work)](std::stop_token) { work(); });
}

} // namespace shrinkwell
