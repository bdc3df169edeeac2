/*
 * Supplies the sample originals a layout is shown on, starting with a built-in set. The single
 * effective load picks library items, publishes samples made from list data at once, and then asks
 * the enricher for full facts on the factReader pool. The answer is posted back to the main queue,
 * where the samples are rebuilt in the same order and changed fires a second time. The sample list
 * is thus written only on the main thread, provided load is called there.
 */
#include "appmodel/layout/OriginalsSamples.h"

#include "appmodel/AppModel.h"
#include "library/ImportCopy.h"
#include "platform/photos/Asset.h"
#include "runtime/Dates.h"
#include "runtime/Paths.h"
#include "runtime/TaskPool.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// pick can gather eight items: five kinds, one raw photo and two videos. The cut to seven then
// drops the older video.
constexpr size_t maxSamples = 7;

// Only the date may be null, which leaves the sample undated; name and identifier become strings
// and must not be null.
OriginalsLayout::Sample demoSample(const char* name, const char* date, OriginalFacts::Kind kind, bool favorite,
                                   std::vector<std::string> albums, std::optional<std::string> camera,
                                   int64_t rating, int64_t width, int64_t height, const char* identifier) {
    OriginalsLayout::Sample s;
    s.facts.originalName = name;
    if (date) s.facts.creationDate = parseIso8601(date);
    // One hour ahead of UTC: the demo screenshot taken at 09:15:22Z matches the 10.15.22 in its
    // file name.
    s.facts.timeZoneOffset = 3600;
    s.facts.kind = kind;
    s.facts.isFavorite = favorite;
    s.facts.albums = std::move(albums);
    s.facts.camera = std::move(camera);
    s.facts.rating = rating;
    s.facts.pixelWidth = width;
    s.facts.pixelHeight = height;
    s.facts.photosIdentifier = identifier;
    s.extensions = {Paths::extension(name)};
    // A Live Photo consists of two files, so its movie needs an extension of its own.
    if (kind == OriginalFacts::Kind::livePhoto) s.extensions.push_back("MOV");
    return s;
}

// Lets undated items compare as the oldest: they lose to a dated one but can still fill an empty
// slot.
TimePoint dateOrPast(const std::optional<TimePoint>& date) { return date.value_or(distantPast); }

} // namespace

// Never destroyed: a quit does not wait for the library's answer.
TaskPool& OriginalsSamples::factReader() {
    static auto* pool = new TaskPool(1, "Shrinkwell.smpl");
    return *pool;
}

OriginalsSamples::OriginalsSamples(MainQueue& main, Enricher enricher)
    : main_(main), enricher_(std::move(enricher)), samples_(demo()) {}

const std::vector<OriginalsLayout::Sample>& OriginalsSamples::demo() {
    using K = OriginalFacts::Kind;
    // Built once, on first use. Two samples share the name IMG_0001.HEIC within the same month,
    // and one has no date, so the set also shows how a layout treats clashing names and missing
    // dates.
    static const std::vector<Sample> set = {
        demoSample("IMG_4521.HEIC", "2026-07-14T13:05:33Z", K::livePhoto, true, {"Lisbon"}, "iPhone 16 Pro", 0, 5712, 4284, "DC583B27-0000/L0/001"),
        demoSample("IMG_4522.MOV", "2026-07-14T13:07:10Z", K::slomo, false, {"Lisbon"}, "iPhone 16 Pro", 0, 1920, 1080, "7A1C90E2-0000/L0/001"),
        demoSample("DSC_5035.NEF", "2025-03-02T09:41:00Z", K::photo, false, {}, "NIKON Z 6_2", 4, 6048, 4024, "41B2C7DE-0000/L0/001"),
        demoSample("IMG_0001.HEIC", "2026-07-02T18:20:00Z", K::portrait, false, {}, "iPhone 16 Pro", 0, 3024, 4032, "0F9E2A11-0000/L0/001"),
        demoSample("IMG_0001.HEIC", "2026-07-21T08:00:00Z", K::photo, false, {}, "iPhone 12 mini", 0, 4032, 3024, "9B3D5C44-0000/L0/001"),
        demoSample("Screenshot 2026-11-02 at 10.15.22.png", "2026-11-02T09:15:22Z", K::screenshot, false, {}, std::nullopt, 0, 3024, 1964, "5E6F7A88-0000/L0/001"),
        demoSample("received_1029384.jpeg", nullptr, K::photo, false, {}, std::nullopt, 0, 1080, 1350, "C0FFEE00-0000/L0/001"),
    };
    return set;
}

// Fills in what the photo list already knows. Albums, camera and rating are not set here and have
// to come from the enricher.
OriginalsSamples::Picked OriginalsSamples::picked(const PhotoCandidate& photo) {
    Picked p;
    p.identifier = photo.id;
    OriginalFacts& f = p.sample.facts;
    f.originalName = photo.filename;
    f.creationDate = photo.creationDate;
    f.kind = OriginalFacts::kindFrom(false, photo.mediaSubtypes);
    f.pixelWidth = photo.pixelWidth;
    f.pixelHeight = photo.pixelHeight;
    f.photosIdentifier = photo.id;
    p.sample.extensions = {Paths::extension(photo.filename)};
    // A screenshot flagged Live is filed as a screenshot, without a paired video.
    if (f.kind == OriginalFacts::Kind::livePhoto) p.sample.extensions.push_back("MOV");
    return p;
}

OriginalsSamples::Picked OriginalsSamples::picked(const MediaItem& video) {
    Picked p;
    // A local file has no identifier, so the field stays empty and the enricher's answer cannot be
    // matched to it.
    if (const std::string* id = video.source.identifier()) p.identifier = *id;
    OriginalFacts& f = p.sample.facts;
    f.originalName = video.filename;
    f.creationDate = video.creationDate;
    f.kind = OriginalFacts::Kind::video;
    f.pixelWidth = video.width;
    f.pixelHeight = video.height;
    f.photosIdentifier = p.identifier;
    p.sample.extensions = {Paths::extension(video.filename)};
    return p;
}

std::vector<OriginalsSamples::Picked> OriginalsSamples::pick(const PhotoCandidates& photos,
                                                             const std::vector<MediaItem>& videos) {
    using K = OriginalFacts::Kind;
    constexpr K kindOrder[] = {K::livePhoto, K::photo, K::portrait, K::screenshot, K::panorama};
    // The slots point into the caller's list, so nothing is copied until picked builds the samples
    // at the end.
    std::map<K, const PhotoCandidate*> slots;
    const PhotoCandidate* raw = nullptr;
    // Each slot keeps its newest photo; on equal dates the first in the list.
    auto offer = [](const PhotoCandidate*& slot, const PhotoCandidate& photo) {
        if (!slot || dateOrPast(photo.creationDate) > dateOrPast(slot->creationDate)) slot = &photo;
    };
    for (const auto& photo : photos) {
        // Raw photos compete only among themselves, whatever their subtypes, so they never take
        // the slot of another kind.
        if (photo.format() == PhotoFormat::raw) offer(raw, photo);
        else offer(slots[OriginalFacts::kindFrom(false, photo.mediaSubtypes)], photo);
    }
    std::vector<Picked> result;
    for (K kind : kindOrder)
        if (auto it = slots.find(kind); it != slots.end() && it->second) result.push_back(picked(*it->second));
    // Raw goes in third place, or at the end if fewer than two photos were chosen: Live Photo,
    // photo, raw, portrait.
    if (raw) result.insert(result.begin() + std::min<size_t>(2, result.size()), picked(*raw));

    std::vector<const MediaItem*> fromLibrary;
    for (const auto& video : videos)
        if (video.source.isPhotos()) fromLibrary.push_back(&video);
    // Newest first; videos with equal dates keep the order of the list.
    std::stable_sort(fromLibrary.begin(), fromLibrary.end(), [](const MediaItem* a, const MediaItem* b) {
        return dateOrPast(a->creationDate) > dateOrPast(b->creationDate);
    });
    for (size_t i = 0; i < std::min<size_t>(2, fromLibrary.size()); ++i) result.push_back(picked(*fromLibrary[i]));
    if (result.size() > maxSamples) result.resize(maxSamples);
    return result;
}

void OriginalsSamples::load(const AppModel& model) {
    static const PhotoCandidates none;
    // Photos count only once they have been scanned. Called earlier, the one load that takes
    // effect works from videos alone.
    load(model.scan().photosScanned() ? model.photoList().photoIndex().photos : none, model.videoList().videoItems());
}

void OriginalsSamples::load(const PhotoCandidates& photos, const std::vector<MediaItem>& videos) {
    if (loaded_) return;
    // Set before picking, so an empty library also uses up the load; the demo samples then stay
    // and no signal is sent.
    loaded_ = true;
    std::vector<Picked> chosen = pick(photos, videos);
    if (chosen.empty()) return;
    // samples_ is this object's own copy, so clearing it leaves the shared demo set intact.
    samples_.clear();
    std::vector<std::string> identifiers;
    for (const auto& p : chosen) {
        samples_.push_back(p.sample);
        identifiers.push_back(p.identifier);
    }
    // Must be set before the signal, because listeners may read it together with the samples.
    fromLibrary_ = true;
    changed();

    // The library answers slowly; the work holds the object so that its answer has a home.
    factReader().submit([self = shared_from_this(), chosen = std::move(chosen),
                         identifiers = std::move(identifiers)](std::stop_token) {
        auto enriched = self->enricher_(identifiers);
        // No access, or no asset found: the samples from list data stay and no second signal
        // follows.
        if (enriched.empty()) return;
        // This still runs on the pool's thread, so the write to samples_ is handed to the main
        // queue. The captured self keeps the object alive until then.
        self->main_.post([self, chosen, enriched = std::move(enriched)] {
            self->samples_.clear();
            for (const auto& p : chosen) {
                auto it = enriched.find(p.identifier);
                // An item the library did not return keeps its list sample, so the number and
                // order of samples stay the same.
                self->samples_.push_back(it != enriched.end() ? it->second : p.sample);
            }
            self->changed();
        });
    });
}

// Looks up all assets in one call and then builds a sample per identifier found. Without library
// access the map is empty, which load takes as no answer.
std::map<std::string, OriginalsLayout::Sample> OriginalsSamples::enrich(const std::vector<std::string>& identifiers) {
    std::map<std::string, Sample> result;
    if (!PhotoLibraryService::isAuthorized()) return result;
    auto assets = PhotoLibraryService::assets(identifiers);
    for (const auto& identifier : identifiers) {
        auto it = assets.find(identifier);
        if (it == assets.end()) continue;
        Sample sample;
        sample.facts = OriginalFactsReader::facts(PhotoLibraryService::importFacts(it->second), identifier, std::nullopt);
        auto found = localCamera(it->second);
        // Camera and lens are taken from the local file's result even when that is empty,
        // replacing whatever the facts held.
        sample.facts.camera = std::move(found.camera);
        sample.facts.lens = std::move(found.lens);
        // Needs the facts first: the extension comes from the original name they carry, not from
        // the photo list.
        sample.extensions = {Paths::extension(sample.facts.originalName)};
        if (sample.facts.kind == OriginalFacts::Kind::livePhoto) sample.extensions.push_back("MOV");
        result[identifier] = std::move(sample);
    }
    return result;
}

OriginalFactsReader::CameraAndLens OriginalsSamples::localCamera(const photos::Asset& asset) {
    bool isVideo = asset.mediaType == photos::AssetMediaType::video;
    // A Live Photo is not a video asset, so its still image is read and not its movie.
    int wanted = isVideo ? ResourceType::video : ResourceType::photo;
    for (const auto& resource : PhotoLibraryService::resources(asset)) {
        if (resource.type != wanted) continue;
        auto file = resource.localFile();
        // The first resource of the wanted type decides. If it has no local file the search ends
        // with an empty result instead of trying later resources.
        if (!file) return {};
        if (isVideo) return OriginalFactsReader::videoCamera(*file);
        // An image that yields no camera data gives the same empty result as a missing file.
        return OriginalFactsReader::imageCamera(*file).value_or(OriginalFactsReader::CameraAndLens{});
    }
    return {};
}

} // namespace shrinkwell
