#include "appmodel/overview/OverviewActions.h"

#include "appmodel/AppModel.h"
#include "model/media/Format.h"

#include <algorithm>

namespace shrinkwell::OverviewActions {

std::vector<MediaItem> items(const OverviewData::Line& line, const std::vector<MediaItem>& videos,
                             const std::optional<PhotoCandidates>& photos, const MediaRowContext& context,
                             std::int64_t minLongestSide) {
    const MediaRowBuilder rows(context);
    // What waits or runs already is not offered again.
    const auto offers = [&rows](const MediaItem& item) {
        const StatusLabelKind status = rows.status(item);
        return !status.leavesNoSaving() && status.value != StatusLabelKind::Case::queued &&
               status.value != StatusLabelKind::Case::encoding;
    };
    std::vector<MediaItem> chosen;
    if (line.target.isPhotos()) {
        if (!photos) return chosen;
        chosen.reserve(photos->size());
        for (const PhotoCandidate& photo : *photos)
            if (includes(line.target.photos, photo, context.includePNG, context.includeRAW)) {
                MediaItem item(photo);
                if (offers(item)) chosen.push_back(std::move(item));
            }
        return chosen;
    }
    const ResolutionFilter wanted = line.target.resolution;
    for (const MediaItem& item : videos) {
        const auto at = OverviewData::videoLine(item.width, item.height, minLongestSide);
        if (at && (wanted == ResolutionFilter::all || *at == wanted) && offers(item))
            chosen.push_back(item);
    }
    return chosen;
}

AddPlan plan(AppModel& model, const OverviewData::Line& line) {
    // Asked on the window's thread of every item of a line, thousands of them: each item is made
    // once and moved, never copied (a copy of the photo index shares its blocks).
    const auto photos = model.scan().photosScanned() ? std::optional(model.photoList().photoIndex().photos) : std::nullopt;
    const AppSettings& settings = model.settings();
    const MediaRowContext context = model.rowContext();
    std::vector<MediaItem> offered = items(line, model.videoList().videoItems(), photos, context, settings.minLongestSide());
    const std::set<std::string> safe = model.photoList().safeIDs(offered);
    const auto offeredCount = offered.size();
    std::erase_if(offered, [&safe](const MediaItem& item) { return !safe.contains(item.id()); });
    AddPlan made;
    made.allowed = std::move(offered);
    const Enqueuer& enqueuer = model.enqueuer();
    std::vector<const MediaItem*> taken;
    for (const MediaItem& item : made.allowed)
        if (!enqueuer.isProcessedEarlier(item) && !enqueuer.isSettledPhoto(item)) taken.push_back(&item);
    const auto earlier = made.allowed.size() - taken.size();
    made.adds = OverviewData::adding(line, taken, context);
    made.report = QueueReport{int(offeredCount), int(made.allowed.size()), int(earlier), line.target.isPhotos(), {}};
    made.adding = enqueuer
                      .addToQueueAction(made.allowed, line.target.isPhotos() ? SelectionList::photos : SelectionList::videos)
                      .count;
    return made;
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

std::optional<std::string> nothingAddedMessage(const QueueReport& report) {
    if (report.outcome.queued > 0 || report.outcome.awaitsConfirmation) return std::nullopt;
    // A line drawn before its items were queued offers nothing by now: they wait in the queue.
    const bool keptOut = report.offered > 0 && report.allowed == 0;
    if (keptOut && report.photos)
        return "Nothing was added to the queue: these photos are kept as they are. Settings → Photos decides "
               "which kinds of photos are compressed.";
    if (keptOut)
        return "Nothing was added to the queue: these videos would lose their Dolby Vision layer, and such "
               "videos are left out when you add a whole group.";
    return "Nothing was added to the queue: every item of this group is already in the queue or was processed "
           "earlier.";
}

std::string addedTitle(const QueueReport& report) {
    const int added = report.outcome.queued;
    return "Added " + (report.photos ? Format::photos(added) : Format::videos(added));
}

std::optional<std::string> partlyAddedMessage(const QueueReport& report) {
    const int added = report.outcome.queued;
    if (added < 1 || added >= report.offered || report.outcome.awaitsConfirmation) return std::nullopt;
    const auto number = [&report](int count) { return report.photos ? Format::photos(count) : Format::videos(count); };
    const auto were = [](int count) { return count == 1 ? " was" : " were"; };
    std::string text = "Added " + Format::localeNumber(added) + " of " + number(report.offered) + " to the queue.";
    const int keptAsIs = report.offered - report.allowed;
    // What the queue itself turned away: items with a job that waits or runs.
    const int inQueue = report.offered - added - keptAsIs - report.earlier - report.outcome.unread;
    if (inQueue > 0) text += " " + Format::localeNumber(inQueue) + were(inQueue) + " already in the queue.";
    if (report.earlier > 0)
        text += " " + Format::localeNumber(report.earlier) + were(report.earlier) +
                " done, failed or kept as they are before; Retry in Failed or Kept As Is runs those again.";
    if (keptAsIs > 0)
        text += " " + Format::localeNumber(keptAsIs) +
                (report.photos ? " would not get smaller, so they are kept as they are."
                               : " would lose their Dolby Vision layer, and such videos are left out of a whole group.");
    if (report.outcome.unread > 0) text += " " + report.outcome.unreadSentence();
    return text;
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
