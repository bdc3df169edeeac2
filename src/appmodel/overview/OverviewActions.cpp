#include "appmodel/overview/OverviewActions.h"

#include "appmodel/AppModel.h"
#include "model/media/Format.h"

#include <algorithm>
#include <limits>

namespace shrinkwell::OverviewActions {

namespace {

// What waits or runs already is not offered again.
bool offers(const MediaRowBuilder& rows, const MediaItem& item) {
    const StatusLabelKind status = rows.status(item);
    return !status.leavesNoSaving() && status.value != StatusLabelKind::Case::queued &&
           status.value != StatusLabelKind::Case::encoding;
}

void keep(std::vector<KeptGroup>& kept, std::string reason) {
    const auto group = std::find_if(kept.begin(), kept.end(), [&](const KeptGroup& g) { return g.reason == reason; });
    if (group != kept.end()) ++group->count;
    else kept.push_back({std::move(reason), 1});
}

// Appends the items of the photos or videos in [from, to) that the line offers. A photo is the line's
// when the line counts it, so that what is added agrees with the line's figures; one a rule of its
// kind keeps goes to `kept` with its reason.
void addPhotos(const OverviewData::Line& line, const PhotoCandidates& photos, std::size_t from, std::size_t to,
               const MediaRowContext& context, std::vector<MediaItem>& chosen, std::vector<KeptGroup>* kept) {
    const MediaRowBuilder rows(context);
    for (std::size_t at = from; at < to; ++at) {
        const PhotoCandidate& photo = photos[at];
        if (photo.sizeBytes <= 0 || OverviewData::photoLine(photo) != line.target.photos) continue;
        MediaItem item(photo);
        if (!offers(rows, item)) continue;
        if (auto reason = photo.eligibility(context.includePNG, context.includeRAW).keptReason) {
            if (kept) keep(*kept, std::move(*reason));
            continue;
        }
        chosen.push_back(std::move(item));
    }
}

void addVideos(const OverviewData::Line& line, const std::vector<MediaItem>& videos, std::size_t from, std::size_t to,
               const MediaRowContext& context, std::int64_t minLongestSide, std::vector<MediaItem>& chosen) {
    const MediaRowBuilder rows(context);
    const ResolutionFilter wanted = line.target.resolution;
    for (std::size_t at = from; at < to; ++at) {
        const MediaItem& item = videos[at];
        const auto lineOf = OverviewData::videoLine(item.width, item.height, minLongestSide);
        if (lineOf && (wanted == ResolutionFilter::all || *lineOf == wanted) && offers(rows, item)) chosen.push_back(item);
    }
}

} // namespace

std::vector<MediaItem> items(const OverviewData::Line& line, const std::vector<MediaItem>& videos,
                             const std::optional<PhotoCandidates>& photos, const MediaRowContext& context,
                             std::int64_t minLongestSide, std::vector<KeptGroup>* kept) {
    std::vector<MediaItem> chosen;
    if (line.target.isPhotos()) {
        if (photos) addPhotos(line, *photos, 0, photos->size(), context, chosen, kept);
    } else {
        addVideos(line, videos, 0, videos.size(), context, minLongestSide, chosen);
    }
    return chosen;
}

AddPlan plan(AppModel& model, const OverviewData::Line& line) {
    AddPlanner planner(model, line);
    while (!planner.step(std::numeric_limits<std::size_t>::max())) {
    }
    return planner.take();
}

AddPlanner::AddPlanner(AppModel& model, OverviewData::Line line)
    : model_(model), line_(std::move(line)), context_(model.rowContext()) {
    // A copy of the photo index shares its blocks; the videos are copied only for a video line.
    if (line_.target.isPhotos()) {
        if (model.scan().photosScanned()) photos_ = model.photoList().photoIndex().photos;
    } else {
        videos_ = model.videoList().videoItems();
    }
    // Room for every item at once: a list that grew as it went would move all it holds each time.
    plan_.allowed.reserve(photos_ ? photos_->size() : videos_.size());
}

bool AddPlanner::step(std::size_t slice) {
    if (whole_) return true;
    const std::size_t count = line_.target.isPhotos() ? (photos_ ? photos_->size() : 0) : videos_.size();
    const std::size_t end = next_ + std::min(slice, count - next_);
    // The line's items of this slice, each made once and moved, never copied.
    std::vector<MediaItem> offered;
    if (photos_) addPhotos(line_, *photos_, next_, end, context_, offered, &kept_);
    else addVideos(line_, videos_, next_, end, context_, model_.settings().minLongestSide(), offered);
    next_ = end;
    offered_ += offered.size();
    const std::set<std::string> safe = model_.photoList().safeIDs(offered);
    const Enqueuer& enqueuer = model_.enqueuer();
    for (MediaItem& item : offered) {
        if (!safe.contains(item.id())) continue;
        if (!enqueuer.isProcessedEarlier(item) && !enqueuer.isSettledPhoto(item)) taken_.push_back(plan_.allowed.size());
        plan_.allowed.push_back(std::move(item));
    }
    if (next_ < count) return false;
    std::vector<const MediaItem*> taken;
    taken.reserve(taken_.size());
    for (std::size_t at : taken_) taken.push_back(&plan_.allowed[at]);
    plan_.adds = OverviewData::adding(line_, taken, context_);
    const auto earlier = plan_.allowed.size() - taken.size();
    plan_.report = QueueReport{int(offered_), int(plan_.allowed.size()), int(earlier), line_.target.isPhotos(), {},
                               std::move(kept_)};
    plan_.adding = enqueuer
                       .addToQueueAction(plan_.allowed, line_.target.isPhotos() ? SelectionList::photos : SelectionList::videos)
                       .count;
    whole_ = true;
    return true;
}

AddPlan AddPlanner::take() {
    return std::move(plan_);
}

void enqueue(AppModel& model, const OverviewData::Line& line, std::function<void(const QueueReport&)> done) {
    enqueue(model, plan(model, line), std::move(done));
}

void enqueue(AppModel& model, AddPlan plan, std::function<void(const QueueReport&)> done) {
    model.enqueuer().enqueue(std::move(plan.allowed), std::nullopt, std::nullopt,
                             [report = plan.report, done = std::move(done)](const EnqueueOutcome& outcome) mutable {
                                 report.outcome = outcome;
                                 if (done) done(report);
                             });
}

namespace {

std::string were(int count) { return count == 1 ? " was" : " were"; }

// The photos a rule of their kind keeps, each reason in its own words.
std::string keptSentences(const QueueReport& report) {
    std::string text;
    for (const KeptGroup& group : report.kept)
        text += " " + Format::localeNumber(group.count) +
                (group.count == 1 ? " more photo of this group is" : " more photos of this group are") + " left out: " +
                group.reason;
    return text;
}

std::string withoutLeadingSpace(std::string text) {
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// The items the line counts that the plan leaves out, each sentence led by a space.
std::string countedLeftOut(const QueueReport& report) {
    std::string text;
    if (report.earlier > 0)
        text += " " + Format::localeNumber(report.earlier) + were(report.earlier) +
                " done, failed or kept as they are before; Retry in Failed or Kept As Is runs those again.";
    // What the queue may not take of what the line counts: photos of a group whose measured copies were
    // not smaller, videos that would lose their Dolby Vision layer.
    if (const int notAllowed = report.offered - report.allowed; notAllowed > 0)
        text += " " + Format::localeNumber(notAllowed) +
                (report.photos ? " would not get smaller, so they are kept as they are."
                               : " would lose their Dolby Vision layer, and such videos are left out of a whole group.");
    return text;
}

} // namespace

std::string leftOutSentences(const QueueReport& report) {
    return withoutLeadingSpace(countedLeftOut(report) + keptSentences(report));
}

std::optional<std::string> nothingAddedMessage(const QueueReport& report) {
    if (report.outcome.queued > 0 || report.outcome.awaitsConfirmation) return std::nullopt;
    // A line drawn before its items were queued offers nothing by now: they wait in the queue.
    const bool keptOut = report.offered > 0 && report.allowed == 0;
    std::string text;
    if (keptOut && report.photos)
        text = "Nothing was added to the queue: these photos would not get smaller, so they are kept as they are.";
    else if (keptOut)
        text = "Nothing was added to the queue: these videos would lose their Dolby Vision layer, and such "
               "videos are left out when you add a whole group.";
    else
        text = "Nothing was added to the queue: every item of this group is already in the queue or was processed "
               "earlier.";
    return text + keptSentences(report);
}

std::string addedTitle(const QueueReport& report) {
    const int added = report.outcome.queued;
    return "Added " + (report.photos ? Format::photos(added) : Format::videos(added));
}

std::optional<std::string> partlyAddedMessage(const QueueReport& report) {
    const int added = report.outcome.queued;
    if (added < 1 || report.outcome.awaitsConfirmation) return std::nullopt;
    // Every item the line counts went in: only the photos a rule keeps are left to tell of.
    if (added >= report.offered) {
        if (report.kept.empty()) return std::nullopt;
        return withoutLeadingSpace(keptSentences(report));
    }
    const auto number = [&report](int count) { return report.photos ? Format::photos(count) : Format::videos(count); };
    std::string text = "Added " + Format::localeNumber(added) + " of " + number(report.offered) + " to the queue.";
    // What the queue itself turned away: items with a job that waits or runs.
    const int inQueue = report.allowed - added - report.earlier - report.outcome.unread;
    if (inQueue > 0) text += " " + Format::localeNumber(inQueue) + were(inQueue) + " already in the queue.";
    text += countedLeftOut(report);
    if (report.outcome.unread > 0) text += " " + report.outcome.unreadSentence();
    return text + keptSentences(report);
}

void show(AppModel& model, const OverviewData::Line& line) {
    AppSettings& settings = model.settings();
    if (line.target.isPhotos()) {
        model.setLibraryKind(MediaKind::photo);
        if (settings.photoYear()) {
            settings.setPhotoYear(std::nullopt);
            model.photoList().refreshPhotoItems();
            model.photoList().schedulePhotoDerived();
        }
        settings.setPhotoShow(line.target.photos);
        model.photoList().refreshPhotoItems();
        model.photoList().schedulePhotoDerived();
        return;
    }
    model.setLibraryKind(MediaKind::video);
    if (model.videoList().videoType()) {
        model.videoList().setVideoType(std::nullopt);
        model.videoList().refilterVideoItems();
    }
    model.setResolutionFilter(line.target.resolution);
}

} // namespace shrinkwell::OverviewActions
