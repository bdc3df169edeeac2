#include "appmodel/Enqueuer.h"

#include "archive/OutputName.h"
#include "model/settings/Keywords.h"
#include "queue/Journal.h"

#include <algorithm>

namespace shrinkwell {

namespace {

bool isPhoto(const MediaItem& item) { return item.kind == MediaKind::photo || item.kind == MediaKind::livePhoto; }

// A placeholder shown before the photo's files were read: it has no size, and often no name, to
// make a job from.
bool isUnread(const MediaItem& item) { return item.photo && item.photo->pendingPlaceholder(); }

// A copy this program made, by its name or by the journal's set.
bool processedIn(const KeySet& processed, const MediaItem& item) {
    return OutputName::isCompressed(item.filename) || processed.contains(item.source.journalKey());
}

bool settledIn(const KeySet& settled, const MediaItem& item) {
    return isPhoto(item) && settled.contains(item.source.journalKey());
}

// The options of a request that names its own photo quality.
void usePhotoQuality(JobOptions& options, PhotoQuality quality, PhotoResolution resolution) {
    options.photoQuality = heicQuality(quality);
    options.photoMaxPixels = resolution == PhotoResolution::automatic ? PhotoDownscale::pixelLimit(quality) : std::nullopt;
}

} // namespace

std::string EnqueueOutcome::unreadSentence() const {
    if (unread <= 0) return {};
    if (unread == 1) return "1 photo was not added to the queue because its files are still being read. Add it again in a moment.";
    return std::to_string(unread) +
           " photos were not added to the queue because their files are still being read. Add them again in a moment.";
}

Enqueuer::Enqueuer(AppSettings& settings, QueueManager& queue, MainQueue& main, JournalReader reader)
    : settings_(settings), queue_(queue), reader_(std::move(reader)), anchor_(main, *this) {}

Enqueuer::~Enqueuer() {
    anchor_.release();
    reads_.shutdown();
}

Enqueuer::JournalSets Enqueuer::readJournal(const std::filesystem::path& journal) {
    auto read = Journal(journal).sets();
    return {.importedCopies = read.importedCopies,
            .processed = read.completed.united(read.importedCopies),
            .settledPhotos = std::move(read.settledPhotos)};
}

bool Enqueuer::isEligible(const MediaItem& item, bool includePNG, bool includeRAW) {
    return !item.cannotBeRead() && (!item.photo || item.photo->eligibility(includePNG, includeRAW).isEligible());
}

std::vector<MediaItem> Enqueuer::eligible(std::vector<MediaItem> items, bool includePNG, bool includeRAW) {
    std::erase_if(items, [&](const MediaItem& item) { return !isEligible(item, includePNG, includeRAW); });
    return items;
}

QualityLevel Enqueuer::videoQuality(const MediaSource& source) const {
    auto found = videoQualities_.find(source);
    return found == videoQualities_.end() ? settings_.qualityLevel() : found->second;
}

EncodingProfile Enqueuer::videoProfile(const MediaItem& item) const {
    auto base = settings_.encodingProfile();
    auto found = videoQualities_.find(item.source);
    return found == videoQualities_.end() ? base : base.withVideoQuality(found->second);
}

void Enqueuer::selectVideoQuality(QualityLevel quality, const std::vector<MediaItem>& items) {
    for (const auto& item : items)
        if (item.kind == MediaKind::video) videoQualities_[item.source] = quality;
    videoQualitiesChanged.emit();
}

JobOptions Enqueuer::jobOptions() const {
    const auto& s = settings_;
    JobOptions options;
    options.setFolders(s.jobFolders());
    options.copyLocalOriginals = s.keepOriginals() && s.copyLocalOriginals();
    options.includeDolbyVision = s.includeDolbyVision();
    options.writeSearchMarker = s.writeSearchMarker();
    options.maxDurationDifference = s.maxDurationDifference();
    options.collisionPolicy = s.collisionPolicy();
    options.addToAlbum = s.addToAlbum();
    options.albumName = s.albumName();
    options.importIntoPhotos = s.importIntoPhotos();
    options.copyAlbums = s.copyAlbums();
    options.copyTitles = s.copyTitles();
    options.copyKeywords = PhotosScripting::keywords(s.copyKeywords());
    options.deleteOriginalWhenDone = s.deleteOriginalsWhenDone();
    options.keepOriginals = s.keepOriginals();
    options.keepCompressedCopies = s.keepCompressedCopies();
    options.photoQuality = heicQuality(s.photoQuality());
    options.photoMaxPixels = s.photoMaxPixels();
    options.includePNG = s.includePNG();
    options.includeRAW = s.includeRAW();
    options.keepEditsEditable = s.keepEditsEditable();
    options.originalsLayout = s.originalsLayout();
    return options;
}

int Enqueuer::enqueue(std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                      std::optional<PhotoQuality> photoQuality, Done done) {
    // Videos are checked as their turn in the queue comes; photos here, since their run is checked
    // before they join it. Each kind is gathered in place where it can be: a second list of
    // thousands of items would cost the call more than all its checks.
    std::vector<MediaItem> photos;
    int unread = 0;
    const bool allPhotos = std::all_of(items.begin(), items.end(), isPhoto);
    if (allPhotos || std::any_of(items.begin(), items.end(), isPhoto)) {
        auto keep = [](auto& end, MediaItem& item) {
            if (&*end != &item) *end = std::move(item); // never onto itself, which would empty it
            ++end;
        };
        auto videosEnd = items.begin();
        auto photosEnd = items.begin(); // with allPhotos
        for (auto& given : items) {
            if (!isPhoto(given)) {
                keep(videosEnd, given);
                continue;
            }
            if (isUnread(given) && currentPhoto) given = currentPhoto(given);
            if (isUnread(given)) {
                if (!isProcessedEarlier(given) && !isSettledPhoto(given)) ++unread;
                continue;
            }
            // Whether it was done or settled earlier is asked by the run check, off this thread.
            if (allPhotos) keep(photosEnd, given);
            else photos.push_back(std::move(given));
        }
        if (allPhotos) {
            items.erase(photosEnd, items.end());
            photos = std::move(items);
            items.clear();
        } else {
            items.erase(videosEnd, items.end());
        }
    }
    // `done` hears once both the videos and the photos have answered.
    struct Answers {
        EnqueueOutcome outcome;
        int awaited = 2;
        Done done;
        void add(const EnqueueOutcome& part) {
            outcome.queued += part.queued;
            outcome.awaitsConfirmation = outcome.awaitsConfirmation || part.awaitsConfirmation;
            if (--awaited == 0 && done) done(outcome);
        }
    };
    auto answers = std::make_shared<Answers>(Answers{.outcome = {.unread = unread}, .done = std::move(done)});
    const int queued = queueItems(std::move(items), profile, std::nullopt, IgnoreJournal::no, true, [weak = anchor_.weak(), answers](int taken) {
        weak.later([answers, taken](Enqueuer&) { answers->add({.queued = taken}); });
    });
    if (photos.empty() || !checkPhotoRun) {
        answers->add({});
        return queued;
    }
    checkPhotoRun(
        std::move(photos), profile, photoQuality, [answers](const EnqueueOutcome& photoRun) { answers->add(photoRun); },
        [processed = processed_, settled = settledPhotos_](const MediaItem& item) {
            return processedIn(*processed, item) || settledIn(*settled, item);
        });
    return queued;
}

void Enqueuer::answer(const Done& done, EnqueueOutcome outcome) {
    if (done) anchor_.later([done, outcome](Enqueuer&) { done(outcome); });
}

AddToQueueAction Enqueuer::addToQueueAction(const std::vector<MediaItem>& items, SelectionList list) const {
    AddToQueueAction action;
    action.isPhotos = list == SelectionList::photos;
    if (items.empty()) return action;

    const auto photoCount = std::count_if(items.begin(), items.end(), isPhoto);
    action.isPhotos = photoCount == std::ssize(items);
    action.isMixed = photoCount > 0 && !action.isPhotos;

    // Counted again at every change of a selection, of thousands of items: pointed at, not copied.
    std::vector<const MediaItem*> kept;
    for (const auto& item : items)
        if (!isProcessedEarlier(item) && !isSettledPhoto(item)) kept.push_back(&item);
    // Counted as enqueue will treat them: photos the settings keep as they are add nothing, also
    // among videos.
    std::vector<const MediaItem*> candidates;
    for (const MediaItem* item : kept)
        if (isEligible(*item, settings_.includePNG(), settings_.includeRAW())) candidates.push_back(item);

    // Asked of the queue's kept lookups: a selection is counted again at every change of the list.
    // An item still on its way in waits too.
    const auto active = [&](const MediaItem& item) { return queue_.waits(item.source); };

    const MediaItem& first = items.front();
    const auto done = [&](const MediaSource& source) {
        // The saved totals know the completed jobs with a copy's size; only others need the walk.
        if (queue_.countedTotals().counts(source)) return true;
        return std::any_of(queue_.jobs().begin(), queue_.jobs().end(), [&](const EncodeJob& job) {
            return job.run.status == JobStatus::completed && job.source == source;
        });
    };
    if (items.size() == 1 && canReencodeVideo(first) && (kept.empty() || done(first.source))) {
        const bool waiting = active(first);
        action.selected = 1;
        action.processed = 1;
        action.isPhotos = false;
        action.reencodesOriginal = true;
        action.quality = qualityLabel(first);
        action.count = waiting ? 0 : 1;
        action.queued = waiting ? 1 : 0;
        return action;
    }

    action.queued = static_cast<int>(std::count_if(candidates.begin(), candidates.end(), [&](const MediaItem* item) { return active(*item); }));
    action.count = static_cast<int>(candidates.size()) - action.queued;
    action.selected = static_cast<int>(items.size());
    action.processed = static_cast<int>(items.size() - kept.size());
    action.unreadable = static_cast<int>(std::count_if(kept.begin(), kept.end(), [](const MediaItem* item) { return item->cannotBeRead(); }));
    if (items.size() == 1 && candidates.size() == 1) action.quality = qualityLabel(first);
    return action;
}

std::optional<std::string> Enqueuer::qualityLabel(const MediaItem& item) const {
    if (isPhoto(item)) return std::nullopt;
    const auto waits = [&](const EncodeJob& job) {
        return job.source == item.source && (job.run.status == JobStatus::pending || job.run.status == JobStatus::running);
    };
    if (queue_.isBusy(item.source.itemKey())) {
        // The waiting job is the item's latest but after a retry of an earlier one.
        const ListedJob* latest = queue_.latestJobBySource().find(item.source.itemKey());
        if (auto at = latest && latest->waitsOrRuns() ? queue_.position(latest->id) : std::nullopt)
            return queue_.jobs()[*at].quality().title;
        for (const auto& job : queue_.jobs())
            if (waits(job)) return job.quality().title;
    }
    switch (videoQuality(item.source)) {
    case QualityLevel::low: return "Low";
    case QualityLevel::high: return "High";
    case QualityLevel::automatic:
    case QualityLevel::standard: return "Medium";
    }
    return "Medium";
}

int Enqueuer::enqueueSelection(const std::vector<MediaItem>& items, const std::optional<EncodingProfile>& profile,
                               Done done) {
    // Whether the items wait, or were done and are queued again, is read from the list: its stored
    // jobs must be in it, as they are for the change that follows.
    queue_.awaitLoad();
    const auto action = addToQueueAction(items, SelectionList::videos);
    if (action.count <= 0) {
        answer(done, {});
        return 0;
    }
    if (action.reencodesOriginal) {
        const auto& item = items.front();
        const int queued = enqueueVideoAgain(item, profile ? *profile : videoProfile(item));
        answer(done, {queued, false});
        return queued;
    }
    return enqueue(items, profile, std::nullopt, std::move(done));
}

int Enqueuer::enqueueNow(std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                         std::optional<PhotoQuality> photoQuality, IgnoreJournal ignoreJournal, Queued queued) {
    return queueItems(std::move(items), profile, photoQuality, ignoreJournal, false, std::move(queued));
}

int Enqueuer::queueItems(std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                         std::optional<PhotoQuality> photoQuality, IgnoreJournal ignoreJournal, bool leaveProcessed,
                         Queued queued) {
    auto options = jobOptions();
    if (photoQuality) usePhotoQuality(options, *photoQuality, settings_.photoResolution());
    const bool start = settings_.startQueueAutomatically();
    // The queue checks and makes each job as its turn comes, with what was chosen now: the call only
    // notes the request, however many items it names. Nothing here reaches this object, which
    // may be gone by then.
    auto shared = std::make_shared<std::vector<MediaItem>>(std::move(items));
    QueueManager::JobRequest request;
    request.size = shared->size();
    request.source = [shared](std::size_t i) -> const MediaSource& { return (*shared)[i].source; };
    request.make = [items = shared, own = videoQualities_, base = settings_.encodingProfile(), profile,
                    options = std::move(options), library = settings_.photoLibraryFolder().string(), ignoreJournal,
                    processed = leaveProcessed ? processed_ : nullptr, now = Clock::now()](std::size_t i) -> std::optional<EncodeJob> {
        const MediaItem& item = (*items)[i];
        if (processed && (OutputName::isCompressed(item.filename) || processed->contains(item.source.journalKey())))
            return std::nullopt;
        // A job needs the name and size that reading gives.
        if (isUnread(item) || item.cannotBeRead() ||
            (item.photo && !item.photo->eligibility(*options.includePNG, *options.includeRAW).isEligible()))
            return std::nullopt;
        auto found = own.find(item.source);
        auto chosen = profile ? *profile : found != own.end() ? base.withVideoQuality(found->second) : base;
        auto job = EncodeJob::create(item.source, item.snapshot(), std::move(chosen), options, item.kind, ignoreJournal, now);
        // A library item runs only while its own library is open.
        if (item.source.isPhotos()) job.libraryFolder = library;
        return job;
    };
    request.releaseItems = [shared](std::size_t count) { return releaseFromEnd(*shared, count); };
    request.done = [weak = anchor_.weak(), queued = std::move(queued), start](int taken) {
        if (queued) queued(taken);
        if (start && taken > 0) weak.later([](Enqueuer& self) { self.queue_.start(); });
    };
    const int added = queue_.enqueue(std::move(request));
    if (added > 0 && start) queue_.start();
    return added;
}

int Enqueuer::compressAgain(const std::set<std::string>& ids) {
    const int added = queue_.compressAgain(ids);
    // The new jobs wait like any added item's; without this they would wait for a Start that a run
    // under way makes needless, and that a program just opened, whose queue is idle, always needs.
    if (added > 0 && settings_.startQueueAutomatically()) queue_.start();
    return added;
}

bool Enqueuer::isProcessedEarlier(const MediaItem& item) const { return processedIn(*processed_, item); }

bool Enqueuer::isSettledPhoto(const MediaItem& item) const { return settledIn(*settledPhotos_, item); }

bool Enqueuer::canReencodeVideo(const MediaItem& item) const {
    if (item.kind != MediaKind::video || OutputName::isCompressed(item.filename) || item.cannotBeRead()) return false;
    return item.source.isFile() || !importedCopies_.contains(item.source.value);
}

int Enqueuer::enqueueVideoAgain(const MediaItem& item, const EncodingProfile& profile, Queued queued) {
    const auto refused = [&queued] {
        if (queued) queued(0);
        return 0;
    };
    if (!canReencodeVideo(item)) return refused();
    if (item.source.isPhotos()) {
        // The sets may not have been read yet: a copy must never be compressed again.
        const auto& id = item.source.value;
        if (Journal(settings_.journalPath()).importedCopyIdentifiers().contains(id)) {
            importedCopies_.insert(id);
            importedCopyIdentifiersChanged.emit();
            return refused();
        }
    }
    // Behind a request still on its way in, the video waits for its turn: it counts as taken unless a
    // job of it waited already.
    const bool waited = queue_.waits(item.source);
    const int added = enqueueNow({item}, profile, std::nullopt, IgnoreJournal::yes, std::move(queued));
    return added > 0 || (!waited && queue_.isArriving(item.source)) ? 1 : 0;
}

void Enqueuer::refreshProcessed() {
    const auto journal = settings_.journalPath();
    const auto read = ++startedReads_;
    reads_.submit([weak = anchor_.weak(), reader = reader_, journal, read](std::stop_token) {
        auto sets = reader(journal);
        weak.later([read, sets = std::move(sets)](Enqueuer& self) mutable { self.applyJournal(read, std::move(sets)); });
    });
}

void Enqueuer::applyJournal(std::uint64_t read, JournalSets sets) {
    // Reads may finish out of order; one started before the sets shown were read knows less.
    if (read <= appliedRead_) return;
    appliedRead_ = read;
    if (importedCopies_ != sets.importedCopies) {
        importedCopies_ = std::move(sets.importedCopies);
        importedCopyIdentifiersChanged.emit();
    }
    const bool settledChanged = *settledPhotos_ != sets.settledPhotos;
    if (settledChanged) settledPhotos_ = std::make_shared<const KeySet>(std::move(sets.settledPhotos));
    if (*processed_ != sets.processed) {
        processed_ = std::make_shared<const KeySet>(std::move(sets.processed));
        processedIdentifiersChanged.emit();
    } else if (settledChanged) {
        processedIdentifiersChanged.emit(); // what Add to Queue offers changed all the same
    }
}

} // namespace shrinkwell
