/*
 * Measures how far photos shrink by encoding them and keeps the results in memory and in one JSON
 * file: ratios per quality and group, exact results per photo, and samples of unfinished runs. A
 * run works in the background on its own copies and hands results back through RunLink, which
 * drops them once a newer run or a cancel has raised generation_. In measure each new sample goes
 * to keepSample and finishGroups stores the ratios; measureExact ends in finishExact. The maps
 * have no lock; the writer thread gets only snapshots, passed under the mutex of pending_.
 */
#include "photo/estimate/PhotoEstimateStore.h"

#include "model/photos/PhotoSampleChoice.h"
#include "runtime/AtomicFile.h"
#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <pthread.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

constexpr std::size_t runThreads = 2; // a cancelled run may still be winding down beside a new one

// Measured whatever the user's PNG and RAW switches, so the estimates are there when switched on.
bool eligibleInAnyFormat(const PhotoCandidate& photo) {
    constexpr bool includePNG = true, includeRAW = true;
    return photo.eligibility(includePNG, includeRAW).isEligible();
}

// The library's eligible photos, by address: drawing samples shuffles whole groups, which need not
// copy every photo on the main thread.
std::vector<const PhotoCandidate*> eligible(const PhotoCandidates& photos) {
    // The pointers lead into `photos` and hold only while it stands unchanged; measure copies the
    // drawn photos before its run starts.
    std::vector<const PhotoCandidate*> kept;
    for (const auto& photo : photos)
        if (eligibleInAnyFormat(photo)) kept.push_back(&photo);
    return kept;
}

// JSON has no NaN or infinity; a document holding one is not written at all.
bool allFinite(const Json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        return std::all_of(value.begin(), value.end(), [](const Json& v) { return allFinite(v); });
    return true;
}

// Throws on a missing key, so a document without `ratios` or `exact` is refused as a whole.
const Json& requiredMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw JsonFormatError("The required field \u201C" + std::string(key) + "\u201D is missing.");
    return *it;
}

// Each member of a JSON object decoded on its own; the first that fails fails the whole.
template <class Decode>
auto membersOf(const Json& object, const char* what, Decode decode) {
    json::requireObject(object, what);
    // The value type is whatever `decode` returns, so a nested call builds a map of maps.
    std::map<std::string, decltype(decode(object))> values;
    for (const auto& [name, value] : object.items()) values.emplace(name, decode(value));
    return values;
}

Json sampleJson(const PhotoSampler::Sample& sample) {
    return {{"id", sample.id}, {"sourceBytes", sample.sourceBytes}, {"outputBytes", sample.outputBytes}};
}

PhotoSampler::Sample sampleOf(const Json& j) {
    json::requireObject(j, "sample");
    return {json::required<std::string>(j, "id"), json::required<std::int64_t>(j, "sourceBytes"),
            json::required<std::int64_t>(j, "outputBytes")};
}

std::vector<PhotoSampler::Sample> samplesOf(const Json& list) {
    if (!list.is_array()) throw JsonFormatError("A list of samples is not a list.");
    std::vector<PhotoSampler::Sample> samples;
    for (const auto& sample : list) samples.push_back(sampleOf(sample));
    return samples;
}

// A sample's ratio; an unreadable source size counts as 1.
double ratioOf(const PhotoSampler::Sample& s) {
    // 400,000 bytes out of 1,000,000 give 0.4. The guard also keeps a size of 0 from dividing.
    return s.sourceBytes < 1 ? 1.0 : double(s.outputBytes) / double(s.sourceBytes);
}

} // namespace

void to_json(Json& j, const PhotoEstimateStore::Contents& contents) {
    j = Json::object();
    // Written even when empty, because from_json demands `ratios` and `exact`. `unfinished`
    // appears only once there is a sample, and its absence is read as none.
    j["ratios"] = Json::object();
    for (const auto& [quality, groups] : contents.ratios) {
        Json& byGroup = j["ratios"][quality] = Json::object();
        for (const auto& [group, ratio] : groups) byGroup[group] = ratio;
    }
    j["exact"] = Json::object();
    for (const auto& [key, estimate] : contents.exact) j["exact"][key] = estimate;
    for (const auto& [quality, groups] : contents.unfinished)
        for (const auto& [group, samples] : groups)
            for (const auto& sample : samples) j["unfinished"][quality][group].push_back(sampleJson(sample));
}

void from_json(const Json& j, PhotoEstimateStore::Contents& contents) {
    json::requireObject(j, "photo estimates");
    contents.ratios = membersOf(requiredMember(j, "ratios"), "ratios", [](const Json& groups) {
        return membersOf(groups, "group ratios", [](const Json& r) { return r.get<PhotoEstimator::GroupRatio>(); });
    });
    contents.exact = membersOf(requiredMember(j, "exact"), "exact",
                               [](const Json& e) { return e.get<CompressionEstimate>(); });
    contents.unfinished.clear();
    if (auto unfinished = j.find("unfinished"); unfinished != j.end())
        contents.unfinished = membersOf(*unfinished, "unfinished samples",
                                        [](const Json& groups) { return membersOf(groups, "group samples", samplesOf); });
}

PhotoEstimateStore::PhotoEstimateStore(fs::path path, MainQueue& main, PhotoSampler::Source source)
    : path_(std::move(path)), anchor_(main, *this), sampler_(std::move(source)), runs_(runThreads, "Shrinkwell.pest") {
    auto document = loadJsonFile(path_, maxFileBytes);
    if (!document) return;
    // All or nothing: one bad entry anywhere leaves the whole store empty.
    if (auto contents = readOrAbsent([&] { return document->get<Contents>(); })) {
        ratios_ = std::move(contents->ratios);
        exact_ = std::move(contents->exact);
        unfinished_ = std::move(contents->unfinished);
    }
}

PhotoEstimateStore::~PhotoEstimateStore() {
    // The order matters: the link back to the store is let go first, then the runs end while the
    // sampler they point to still exists, and last the writer is waited for.
    anchor_.release();
    runs_.shutdown(); // before the sampler goes: runs wait for their samples
    finishWriting();  // what was measured is not lost at quit
}

std::map<PhotoEstimateGroup, PhotoEstimator::GroupRatio> PhotoEstimateStore::groupRatios(PhotoQuality quality) const {
    std::map<PhotoEstimateGroup, PhotoEstimator::GroupRatio> known;
    auto it = ratios_.find(rawValue(quality));
    if (it == ratios_.end()) return known;
    for (const auto& [name, ratio] : it->second) {
        PhotoEstimateGroup group;
        // A stored name that matches no known group is skipped here and stays in ratios_
        // untouched.
        if (fromRaw(name, &group)) known.emplace(group, ratio);
    }
    return known;
}

bool PhotoEstimateStore::needsMeasuring(const PhotoCandidates& photos, PhotoQuality quality) const {
    auto it = ratios_.find(rawValue(quality));
    // With nothing stored for this quality, any photo at all is reason to measure, whether or not
    // it has a group.
    if (it == ratios_.end()) return !photos.empty();
    return std::any_of(photos.begin(), photos.end(), [&](const PhotoCandidate& photo) {
        // Photos without a group never ask for a run here, since no ratio could be stored for
        // them.
        auto group = photoEstimateGroupOf(photo);
        return group && !it->second.count(rawValue(*group));
    });
}

bool PhotoEstimateStore::canMeasure(const PhotoCandidates& photos) {
    return std::any_of(photos.begin(), photos.end(), [](const PhotoCandidate& photo) {
        return eligibleInAnyFormat(photo) && photoEstimateGroupOf(photo).has_value();
    });
}

// The target size is part of the key only when there is a downscale target, as in "...|2048x1536".
// Two resolutions that give the photo no target therefore share one entry.
std::string PhotoEstimateStore::key(const MediaItem& item, PhotoQuality quality, PhotoResolution resolution) {
    std::string key = item.estimateIdentity() + "|" + rawValue(quality);
    if (item.photo)
        if (auto target = PhotoDownscale::target(*item.photo, quality, resolution))
            key += "|" + std::to_string(target->width) + "x" + std::to_string(target->height);
    return key;
}

CompressionEstimate PhotoEstimateStore::exactEstimate(const MediaItem& item, std::int64_t sourceBytes,
                                                      std::int64_t outputBytes, TimePoint now) {
    // The item's size counts a Live Photo's still and video; only the video was measured.
    const bool live = item.photo && item.photo->isLive();
    // What was not measured passes through at full size. A live item of 5,000,000 bytes whose
    // measured part went from 3,000,000 to 1,000,000 has a rest of 2,000,000 and an estimate of
    // 3,000,000. The floor at 0 covers a source larger than the item's recorded size.
    const std::int64_t rest = live ? std::max<std::int64_t>(item.sizeBytes - sourceBytes, 0) : 0;
    CompressionEstimate estimate;
    estimate.mode = EstimateMode::accurate;
    estimate.originalBytes = rest + sourceBytes;
    // Low and high equal the estimate because this was measured, not projected.
    estimate.estimatedBytes = estimate.lowBytes = estimate.highBytes = rest + outputBytes;
    estimate.sampleCount = 1;
    estimate.audioKbps = 0;
    estimate.isFullEncode = true;
    estimate.notes = {"photo"};
    estimate.createdAt = now;
    return estimate;
}

void PhotoEstimateStore::recordExact(const MediaItem& item, PhotoQuality quality, PhotoResolution resolution,
                                     std::int64_t sourceBytes, std::int64_t outputBytes) {
    exact_.insert_or_assign(key(item, quality, resolution), exactEstimate(item, sourceBytes, outputBytes, Clock::now()));
    exactChanged();
}

namespace {

void write(const fs::path& path, const PhotoEstimateStore::Contents& contents) {
    const Json document = contents;
    if (!allFinite(document)) return;
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    try {
        AtomicFile::write(path, dumpJson(document));
    } catch (const std::exception&) {
        // Kept in memory and written again at the next save.
    }
}

} // namespace

void PhotoEstimateStore::save() {
    // Through the writer, so an older copy still waiting there never lands after this one.
    saveInBackground();
    finishWriting();
}

void PhotoEstimateStore::saveInBackground() {
    {
        std::lock_guard lock(pending_->mutex);
        // Holds one snapshot: each new save replaces the one still waiting, so many calls during a
        // slow write lead to a single further write with the latest state. The copy lets the
        // writer work without touching the live maps.
        pending_->next = Contents{ratios_, exact_, unfinished_};
        if (pending_->isWriting) return; // the running writer takes it next
        pending_->isWriting = true;
    }
    if (writer_.joinable()) writer_.join(); // it has said it is done, so this returns at once
    // The thread holds pending_ and the path itself and does not refer to the store.
    writer_ = std::jthread([pending = pending_, path = path_] {
        pthread_setname_np(pthread_self(), "Shrinkwell.pestw");
        for (;;) {
            std::optional<Contents> contents;
            {
                std::lock_guard lock(pending->mutex);
                // Finding nothing to do and clearing isWriting happen under one lock. Otherwise a
                // save could slip in between, see a writer still at work and leave a snapshot
                // nobody picks up.
                if (!pending->next) {
                    pending->isWriting = false;
                    return;
                }
                contents = std::exchange(pending->next, std::nullopt);
            }
            // Written outside the lock, so a caller saving meanwhile does not wait for the disk.
            write(path, *contents);
        }
    });
}

void PhotoEstimateStore::finishWriting() {
    // The writer leaves only when no snapshot waits, so once it is joined the latest state has
    // been written or at least tried.
    if (writer_.joinable()) writer_.join();
}

void PhotoEstimateStore::cancel() {
    if (task_.valid()) task_.cancel();
    task_ = Task();
    // Work the old run has already posted carries the earlier number and is ignored. Samples
    // already taken over stay in unfinished_, where the next measure finds them.
    ++generation_;
    isMeasuring_ = false;
    activityChanged();
}

PhotoEstimateStore::RunLink PhotoEstimateStore::begin(int total, int done) {
    isMeasuring_ = true;
    progressDone_ = done;
    progressTotal_ = total;
    lastNote_.reset();
    ++generation_;
    activityChanged();
    return {anchor_.weak(), generation_, &sampler_};
}

void PhotoEstimateStore::addProgress() {
    ++progressDone_;
    activityChanged();
}

void PhotoEstimateStore::keepSample(PhotoQuality quality, const std::string& group, const Sample& sample) {
    unfinished_[rawValue(quality)][group].push_back(sample);
    addProgress();
    saveInBackground(); // a quit or a crash later loses nothing measured
}

// Gives the samples of an interrupted run that still hold, by group, and trims the stored list to
// the same set.
std::map<std::string, std::vector<PhotoEstimateStore::Sample>>
PhotoEstimateStore::keptSamples(const PhotoCandidates& photos, PhotoQuality quality) {
    auto found = unfinished_.find(rawValue(quality));
    if (found == unfinished_.end()) return {};
    std::map<std::string, std::string> groupOfKept; // photo id -> the group its sample was taken for
    for (const auto& [group, samples] : found->second)
        for (const Sample& sample : samples) groupOfKept.emplace(sample.id, group);
    std::set<std::string> stillThere; // photos still eligible in the same group
    for (const auto& photo : photos) {
        auto kept = groupOfKept.find(photo.id);
        if (kept == groupOfKept.end() || !eligibleInAnyFormat(photo)) continue;
        // A sample says nothing about a group its photo has left, so it is dropped and the photo
        // may be measured afresh.
        if (auto group = photoEstimateGroupOf(photo); group && rawValue(*group) == kept->second) stillThere.insert(photo.id);
    }
    std::map<std::string, std::vector<Sample>> kept;
    for (auto& [group, samples] : found->second) {
        std::erase_if(samples, [&](const Sample& s) { return !stillThere.count(s.id); });
        if (samples.size() > samplesPerGroup) samples.resize(samplesPerGroup);
        if (!samples.empty()) kept[group] = samples;
    }
    // Stored back so that dropped samples neither return in a later run nor reach the file again.
    found->second = kept;
    return kept;
}

void PhotoEstimateStore::end(std::optional<std::string> note) {
    lastNote_ = std::move(note);
    isMeasuring_ = false;
    task_ = Task();
    activityChanged();
}

void PhotoEstimateStore::RunLink::post(std::function<void(PhotoEstimateStore&)> work) const {
    store.later([generation = generation, work = std::move(work)](PhotoEstimateStore& owner) {
        // The check is made when the work runs, not when it is posted, so a cancel in between
        // still takes effect.
        if (owner.generation_ == generation) work(owner);
    });
}

void PhotoEstimateStore::RunLink::postProgress() const {
    post([](PhotoEstimateStore& store) { store.addProgress(); });
}

void PhotoEstimateStore::measure(const PhotoCandidates& photos, PhotoQuality quality,
                                 const fs::path& workDirectory, std::function<void()> then) {
    // A call during a run, or one that draws no photo, returns without calling `then`.
    if (isMeasuring_) return;
    // The fixed seed is there to draw the same candidates from an unchanged library, so a
    // restarted run meets the photos it has already measured.
    SeededGenerator generator(PhotoEstimator::samplingSeed);
    const auto drawn = PhotoEstimator::samples(
        eligible(photos), [](const PhotoCandidate* p) { return photoEstimateGroupOf(*p); }, candidatesPerGroup,
        generator);
    if (drawn.empty()) return;
    auto kept = keptSamples(photos, quality);
    std::map<PhotoEstimateGroup, std::vector<PhotoCandidate>> chosen;
    int total = 0, done = 0;
    for (const auto& [group, candidates] : drawn) {
        const auto& measured = kept[rawValue(group)];
        std::set<std::string> measuredIds;
        for (const Sample& sample : measured) measuredIds.insert(sample.id);
        auto& left = chosen[group];
        for (const PhotoCandidate* candidate : candidates)
            if (!measuredIds.count(candidate->id)) left.push_back(*candidate);
        done += int(measured.size());
        // Supposing samplesPerGroup is 6, a group with 2 kept samples and 10 candidates left adds
        // 2 to done and 6 to total; with only 3 left it adds 5 to total.
        total += int(std::min(measured.size() + left.size(), samplesPerGroup));
    }
    const RunLink link = begin(total, done);
    // The run owns copies of its photos and samples and reaches the store's maps only through the
    // link; the sampler pointer stays good because the destructor ends the runs first.
    task_ = runs_.submit([link, quality, workDirectory, chosen = std::move(chosen), kept = std::move(kept),
                          then = std::move(then)](std::stop_token token) {
        GroupResult result;
        for (PhotoEstimateGroup group : PhotoEstimator::groupsByRawName()) {
            auto candidates = chosen.find(group);
            if (candidates == chosen.end()) continue;
            const std::string name = rawValue(group);
            std::vector<Sample> samples;
            if (auto earlier = kept.find(name); earlier != kept.end()) samples = earlier->second;
            const auto keep = [link, quality, name](const Sample& sample) {
                link.post([quality, name, sample](PhotoEstimateStore& store) { store.keepSample(quality, name, sample); });
            };
            // Only the shortfall is asked for, though every remaining candidate is offered, so
            // others can take the place of photos that give no sample.
            if (samples.size() < samplesPerGroup) {
                auto more = link.sampler->encodeSamples(candidates->second, quality, samplesPerGroup - samples.size(),
                                                        workDirectory, {}, keep, token);
                samples.insert(samples.end(), more.begin(), more.end());
            }
            // A stopped run leaves the ratios alone, as a group cut short would give a misleading
            // one.
            if (token.stop_requested()) return;
            result.measuredCount += samples.size();
            std::vector<double> values;
            for (const Sample& s : samples) values.push_back(ratioOf(s));
            if (auto ratio = PhotoEstimator::ratio(values)) result.ratios[name] = *ratio;
        }
        link.post([quality, result = std::move(result), then](PhotoEstimateStore& store) {
            store.finishGroups(quality, result, then);
        });
    });
}

void PhotoEstimateStore::finishGroups(PhotoQuality quality, GroupResult result, const std::function<void()>& then) {
    // Groups that gave no sample keep their earlier ratios.
    auto& stored = ratios_[rawValue(quality)];
    for (auto& [group, ratio] : result.ratios) stored.insert_or_assign(group, std::move(ratio));
    unfinished_.erase(rawValue(quality)); // in the ratios now
    ratiosChanged();
    end(result.measuredCount == 0 ? std::optional(nothingLocalNote) : std::nullopt);
    saveInBackground();
    // Comes last, when end has cleared isMeasuring_, so `then` may itself start the next measure.
    if (then) then();
}

void PhotoEstimateStore::measureExact(const std::vector<MediaItem>& items, PhotoQuality quality,
                                      PhotoResolution resolution, const fs::path& workDirectory) {
    std::vector<PhotoCandidate> photos;
    std::map<std::string, MediaItem> byIdentifier; // the first item of an identifier wins
    for (const MediaItem& item : items) {
        if (!item.photo || !eligibleInAnyFormat(*item.photo)) continue;
        photos.push_back(*item.photo);
        byIdentifier.emplace(item.photo->id, item);
    }
    if (photos.empty() || isMeasuring_) return;
    const RunLink link = begin(int(photos.size()));
    task_ = runs_.submit([link, quality, resolution, workDirectory, photos = std::move(photos),
                          byIdentifier = std::move(byIdentifier)](std::stop_token token) {
        // Only the automatic resolution brings a pixel limit; any other choice leaves it empty.
        const auto limit = resolution == PhotoResolution::automatic ? PhotoDownscale::pixelLimit(quality) : std::nullopt;
        auto maxPixels = [limit](const PhotoCandidate& photo) { return PhotoDownscale::jobLimit(limit, &photo); };
        // Asks for as many samples as there are photos, so no quota ends the run early as it does
        // in measure.
        auto samples = link.sampler->encodeSamples(photos, quality, photos.size(), workDirectory, maxPixels,
                                                   [link](const Sample&) { link.postProgress(); }, token);
        // Unlike measure, this run posts only progress on the way, so a cancelled one adds nothing
        // to exact_.
        if (token.stop_requested()) return;
        link.post([=, total = photos.size()](PhotoEstimateStore& store) {
            store.finishExact(byIdentifier, quality, resolution, total, samples);
        });
    });
}

void PhotoEstimateStore::finishExact(const std::map<std::string, MediaItem>& items, PhotoQuality quality,
                                     PhotoResolution resolution, std::size_t total, const std::vector<Sample>& samples) {
    // One time for the whole run, so its entries share the same createdAt.
    const TimePoint now = Clock::now();
    for (const Sample& sample : samples)
        if (auto item = items.find(sample.id); item != items.end())
            exact_.insert_or_assign(key(item->second, quality, resolution),
                                    exactEstimate(item->second, sample.sourceBytes, sample.outputBytes, now));
    exactChanged();
    // The min keeps the unsigned subtraction from wrapping. With 10 photos and 7 samples, 3 are
    // reported missing.
    const std::size_t missing = total - std::min(total, samples.size());
    end(missing > 0 ? std::optional(std::to_string(missing) + " of " + std::to_string(total) +
                                    " photos are not on this computer and were not measured.")
                    : std::nullopt);
    saveInBackground();
}

} // namespace shrinkwell
