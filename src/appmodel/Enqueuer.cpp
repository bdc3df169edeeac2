#include "appmodel/Enqueuer.h"

#include "archive/OutputName.h"
#include "model/settings/Keywords.h"
#include "queue/Journal.h"

namespace shrinkwell {

namespace {

bool isPhoto(const MediaItem& item) { return item.kind == MediaKind::photo || item.kind == MediaKind::livePhoto; }

// The options of a request that names its own photo quality.
void usePhotoQuality(JobOptions& options, PhotoQuality quality, PhotoResolution resolution) {
    options.photoQuality = heicQuality(quality);
    options.photoMaxPixels = resolution == PhotoResolution::automatic ? PhotoDownscale::pixelLimit(quality) : std::nullopt;
}

} // namespace

Enqueuer::Enqueuer(AppSettings& settings, QueueManager& queue, MainQueue& main, JournalReader reader)
    : settings_(settings), queue_(queue), reader_(std::move(reader)), anchor_(main, *this) {}

Enqueuer::~Enqueuer() {
    anchor_.release();
    reads_.shutdown();
}

Enqueuer::JournalSets Enqueuer::readJournal(const std::filesystem::path& journal) {
    const Journal reader(journal);
    JournalSets sets;
    sets.importedCopies = reader.importedCopyIdentifiers();
    sets.processed = reader.completedAssetIdentifiers();
    sets.processed.insert(sets.importedCopies.begin(), sets.importedCopies.end());
    return sets;
}

std::vector<MediaItem> Enqueuer::eligible(const std::vector<MediaItem>& items, bool includePNG, bool includeRAW) {
    std::vector<MediaItem> kept;
    for (const auto& item : items)
        if (!item.photo || item.photo->eligibility(includePNG, includeRAW).isEligible()) kept.push_back(item);
    return kept;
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
    options.compressedDirectory = s.compressedDirectory().string();
    options.originalsDirectory = s.originalsDirectory().string();
    options.temporaryDirectory = s.temporaryDirectory().string();
    options.copyLocalOriginals = s.keepOriginals() && s.copyLocalOriginals();
    options.includeDolbyVision = s.includeDolbyVision();
    options.writeSearchMarker = s.writeSearchMarker();
    options.maxDurationDifference = s.maxDurationDifference();
    options.collisionPolicy = s.collisionPolicy();
    options.addToAlbum = s.addToAlbum();
    options.albumName = s.albumName();
    options.journalPath = s.journalPath().string();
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

int Enqueuer::enqueue(const std::vector<MediaItem>& items, const std::optional<EncodingProfile>& profile,
                      std::optional<PhotoQuality> photoQuality) {
    std::vector<MediaItem> photos;
    std::vector<MediaItem> videos;
    for (const auto& item : items) {
        if (isProcessedEarlier(item)) continue;
        (isPhoto(item) ? photos : videos).push_back(item);
    }
    if (!photos.empty() && checkPhotoRun) checkPhotoRun(std::move(photos), profile, photoQuality);
    return enqueueNow(videos, profile, std::nullopt, IgnoreJournal::no);
}

int Enqueuer::enqueueNow(const std::vector<MediaItem>& items, const std::optional<EncodingProfile>& profile,
                         std::optional<PhotoQuality> photoQuality, IgnoreJournal ignoreJournal) {
    if (items.empty()) return 0;
    const auto base = settings_.encodingProfile();
    auto options = jobOptions();
    if (photoQuality) usePhotoQuality(options, *photoQuality, settings_.photoResolution());

    std::vector<EncodeJob> jobs;
    for (const auto& item : eligible(items, settings_.includePNG(), settings_.includeRAW())) {
        auto own = videoQualities_.find(item.source);
        auto chosen = profile ? *profile : own != videoQualities_.end() ? base.withVideoQuality(own->second) : base;
        jobs.push_back(EncodeJob::create(item.source, item.snapshot(), std::move(chosen), options, item.kind,
                                         ignoreJournal));
    }
    const int added = queue_.enqueue(jobs);
    if (added > 0 && settings_.startQueueAutomatically()) queue_.start();
    return added;
}

bool Enqueuer::isProcessedEarlier(const MediaItem& item) const {
    return OutputName::isCompressed(item.filename) || processed_.contains(item.source.journalKey());
}

bool Enqueuer::canReencodeVideo(const MediaItem& item) const {
    if (item.kind != MediaKind::video || OutputName::isCompressed(item.filename)) return false;
    return item.source.isFile() || !importedCopies_.contains(item.source.value);
}

int Enqueuer::enqueueVideoAgain(const MediaItem& item, const EncodingProfile& profile) {
    if (!canReencodeVideo(item)) return 0;
    if (item.source.isPhotos()) {
        // The sets may not have been read yet: a copy must never be compressed again.
        const auto& id = item.source.value;
        if (Journal(settings_.journalPath()).importedCopyIdentifiers().contains(id)) {
            importedCopies_.insert(id);
            importedCopyIdentifiersChanged.emit();
            return 0;
        }
    }
    return enqueueNow({item}, profile, std::nullopt, IgnoreJournal::yes);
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
    if (processed_ != sets.processed) {
        processed_ = std::move(sets.processed);
        processedIdentifiersChanged.emit();
    }
}

} // namespace shrinkwell
