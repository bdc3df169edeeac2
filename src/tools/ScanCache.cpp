/*
 * Turns the last scan and its video probes into JSON and back, and serves them from memory behind
 * one mutex. The first operation that needs the contents reads the file through ScanCacheReader;
 * later ones work on the copy in contents_. Recording a probe or a failure changes memory alone,
 * while saveSnapshot() and save() write the whole contents through ScanCache::save(). The
 * from_json functions also decode the skeleton the reader leaves after lifting out probes,
 * candidates and photos. A failed write comes back as text, is kept in lastError_ and is announced
 * once the mutex is released.
 */
#include "tools/ScanCache.h"

#include "tools/ScanCacheReader.h"

#include "runtime/AtomicFile.h"
#include "runtime/Base64.h"
#include "runtime/JsonDates.h"
#include "runtime/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

TimePoint requiredDate(const Json& j, const char* key) {
    auto date = json::optionalIsoDate(j, key);
    if (!date) throw JsonFormatError(std::string("The required field \u201C") + key + "\u201D is missing.");
    return *date;
}

// JSON has no form for NaN or infinity; such a value makes the whole save fail.
void requireFinite(const Json& value) {
    // nlohmann writes a non-finite number as null, which would lose the value silently, so the
    // tree is checked before it is written. Integers cannot be non-finite and pass.
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw Error("A value of the scan is not a finite number.");
    if (value.is_structured())
        for (const auto& child : value) requireFinite(child);
}

template <typename T>
std::vector<T> requiredArray(const Json& j, const char* key) {
    auto it = j.find(key);
    // A null or a value of another type is reported like an absent key. An empty array passes,
    // which the reader relies on: its skeleton holds an empty candidates list until finish() fills
    // it.
    if (it == j.end() || !it->is_array())
        throw JsonFormatError(std::string("The required field \u201C") + key + "\u201D is missing.");
    return it->get<std::vector<T>>();
}

} // namespace

// An identifier in the set that has no probe adds nothing, and an empty set empties both maps.
void ScanCache::Contents::prune(const std::set<std::string>& keeping) {
    std::erase_if(probes, [&](const auto& entry) { return !keeping.count(entry.first); });
    std::erase_if(failedProbes, [&](const auto& entry) { return !keeping.count(entry.first); });
}

void to_json(Json& j, const ScanCache::ProbeEntry& entry) {
    j = Json::object();
    json::putIsoDate(j, "modificationDate", entry.modificationDate);
    j["probe"] = entry.probe;
}

void from_json(const Json& j, ScanCache::ProbeEntry& entry) {
    json::requireObject(j, "probe entry");
    entry.modificationDate = json::optionalIsoDate(j, "modificationDate");
    entry.probe = json::required<ProbeResult>(j, "probe");
}

void to_json(Json& j, const ScanCache::Snapshot& s) {
    j = Json::object();
    j["scannedAt"] = iso8601(s.scannedAt);
    j["minLongestSide"] = s.minLongestSide;
    j["candidates"] = s.candidates;
    // An absent list and an empty one stay distinct: no value writes no key, while an empty list
    // writes [] and is read back as present.
    if (s.photos) j["photos"] = *s.photos;
    if (s.photoSkipped) {
        Json skipped = Json::object();
        for (const auto& [id, time] : *s.photoSkipped) skipped[id] = time;
        j["photoSkipped"] = skipped;
    }
    json::putOptional(j, "photoScanComplete", s.photoScanComplete);
    if (s.photoChangeToken) j["photoChangeToken"] = base64Encode(*s.photoChangeToken);
    if (s.photoYearTotals) {
        Json totals = Json::object();
        // JSON object keys are strings, so the year 2021 is stored as "2021" and parsed back to a
        // number in from_json.
        for (const auto& [year, count] : *s.photoYearTotals) totals[std::to_string(year)] = count;
        j["photoYearTotals"] = totals;
    }
    json::putOptional(j, "photoStubVersion", s.photoStubVersion);
    json::putOptional(j, "videoRuleVersion", s.videoRuleVersion);
}

void from_json(const Json& j, ScanCache::Snapshot& s) {
    json::requireObject(j, "scan");
    s.scannedAt = requiredDate(j, "scannedAt");
    s.minLongestSide = json::required<int>(j, "minLongestSide");
    s.candidates = requiredArray<VideoCandidate>(j, "candidates");
    // Each optional field is reset before its key is looked up, so decoding into a used snapshot
    // leaves no old value behind. A missing key and a null both mean no value.
    s.photos.reset();
    if (auto it = j.find("photos"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) throw JsonFormatError("The stored photos are not a list.");
        s.photos = it->get<std::vector<PhotoCandidate>>();
    }
    s.photoSkipped.reset();
    if (auto it = j.find("photoSkipped"); it != j.end() && !it->is_null()) {
        json::requireObject(*it, "list of skipped photos");
        std::map<std::string, double> skipped;
        for (const auto& [id, time] : it->items()) {
            if (!time.is_number()) throw JsonFormatError("A skipped photo has no time.");
            skipped[id] = time.get<double>();
        }
        s.photoSkipped = std::move(skipped);
    }
    s.photoScanComplete = json::optional<bool>(j, "photoScanComplete");
    s.photoChangeToken.reset();
    if (auto token = json::optional<std::string>(j, "photoChangeToken")) {
        s.photoChangeToken = base64Decode(*token);
        if (!s.photoChangeToken) throw JsonFormatError("The stored change token is not Base64.");
    }
    s.photoYearTotals.reset();
    if (auto it = j.find("photoYearTotals"); it != j.end() && !it->is_null()) {
        json::requireObject(*it, "photo totals");
        std::map<int, int> totals;
        for (const auto& [key, count] : it->items()) {
            int year = 0;
            auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), year);
            // The whole key must be a number that fits an int: "2021" is accepted, "2021a" stops
            // at the letter, an empty key gives invalid_argument and "99999999999" is out of
            // range. One bad entry rejects the whole document.
            if (error != std::errc() || end != key.data() + key.size() || !json::detail::hasType<int>(count))
                throw JsonFormatError("The stored photo totals cannot be read.");
            totals[year] = count.get<int>();
        }
        s.photoYearTotals = std::move(totals);
    }
    s.photoStubVersion = json::optional<int>(j, "photoStubVersion");
    s.videoRuleVersion = json::optional<int>(j, "videoRuleVersion");
}

void to_json(Json& j, const ScanCache::Contents& c) {
    j = Json::object();
    j["schemaVersion"] = c.schemaVersion;
    Json probes = Json::object();
    for (const auto& [id, entry] : c.probes) probes[id] = entry;
    j["probes"] = probes;
    if (!c.failedProbes.empty()) {
        Json failed = Json::object();
        for (const auto& [id, date] : c.failedProbes) {
            Json entry = Json::object();
            json::putIsoDate(entry, "modificationDate", date);
            failed[id] = std::move(entry);
        }
        j["failedProbes"] = failed;
    }
    if (c.lastScan) j["lastScan"] = *c.lastScan;
}

void from_json(const Json& j, ScanCache::Contents& c) {
    json::requireObject(j, "scan cache");
    // The version only has to be present here. Whether it is the current one is decided in
    // ScanCacheStore::loaded().
    c.schemaVersion = json::required<int>(j, "schemaVersion");
    auto it = j.find("probes");
    // The key must exist even when there are no probes; to_json therefore writes an empty object,
    // whereas failedProbes is left out when empty.
    if (it == j.end()) throw JsonFormatError("The required field \u201Cprobes\u201D is missing.");
    json::requireObject(*it, "list of probes");
    c.probes.clear();
    for (const auto& [id, entry] : it->items()) c.probes[id] = entry.get<ScanCache::ProbeEntry>();
    c.failedProbes.clear();
    if (auto failed = j.find("failedProbes"); failed != j.end() && !failed->is_null()) {
        json::requireObject(*failed, "list of failed probes");
        for (const auto& [id, entry] : failed->items()) {
            json::requireObject(entry, "failed probe");
            c.failedProbes[id] = json::optionalIsoDate(entry, "modificationDate");
        }
    }
    c.lastScan.reset();
    if (auto scan = j.find("lastScan"); scan != j.end() && !scan->is_null()) c.lastScan = scan->get<ScanCache::Snapshot>();
}

std::optional<std::string> ScanCache::save(const Contents& contents) const {
    try {
        // Stamping the current version on a copy leaves the caller's contents as they were.
        Contents copy = contents;
        copy.schemaVersion = ScanCache::schemaVersion;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // A folder that already exists is no error. What is thrown here ends in the catch below
        // and becomes the returned sentence.
        if (ec) throwFileError("create the folder of", path, ec.value());
        Json document = copy;
        // Must run before saveJsonFile, so that a bad number fails the save while the earlier file
        // is still untouched.
        requireFinite(document);
        saveJsonFile(path, document, -1);
        return std::nullopt;
    } catch (const std::exception& e) {
        return "Could not save the last scan: " + std::string(e.what()) +
               " The next launch scans the library again; check that " + displayPath(path.parent_path()) + " can be written.";
    }
}

bool ScanCache::clear() const {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so clearing twice succeeds both times.
    fs::remove(path, ec);
    return !ec;
}

// Call with lock_ held, and use the reference only while it is held: it points into contents_,
// which other threads change under the same lock.
ScanCache::Contents& ScanCacheStore::loaded() {
    if (contents_) return *contents_;
    // An unreadable file counts as empty; the next save replaces it.
    auto decoded = ScanCacheReader::readFile(cache_.path);
    // Contents of another version are dropped whole, not converted. Either branch fills contents_,
    // so a missing or unreadable file is not tried again on the next call.
    if (decoded && decoded->schemaVersion == ScanCache::schemaVersion) contents_ = std::move(*decoded);
    else contents_.emplace();
    return *contents_;
}

ScanCacheStore::Status ScanCacheStore::status() {
    std::lock_guard guard(lock_);
    const auto& contents = loaded();
    Status status;
    if (contents.lastScan) {
        status.scannedAt = contents.lastScan->scannedAt;
        status.candidateCount = static_cast<int>(contents.lastScan->candidates.size());
    }
    status.probeCount = static_cast<int>(contents.probes.size());
    return status;
}

std::optional<ScanCache::Snapshot> ScanCacheStore::lastScan() {
    std::lock_guard guard(lock_);
    return loaded().lastScan;
}

namespace {

// The same file: the same modification date within a second, or none on both sides.
bool sameDate(const std::optional<TimePoint>& stored, const std::optional<TimePoint>& asked) {
    if (!stored || !asked) return !stored && !asked;
    // The bound is exclusive: dates 0.9 seconds apart match, dates exactly 1 second apart do not.
    return std::chrono::abs(*stored - *asked) < std::chrono::seconds(1);
}

} // namespace

std::map<std::string, ProbeResult> ScanCacheStore::cachedProbes(const std::vector<ProbeQuery>& videos) {
    std::lock_guard guard(lock_);
    const auto& probes = loaded().probes;
    std::map<std::string, ProbeResult> found;
    // A video listed twice with different dates is found if either date matches.
    for (const auto& video : videos) {
        auto it = probes.find(video.id);
        if (it != probes.end() && sameDate(it->second.modificationDate, video.modified)) found[video.id] = it->second.probe;
    }
    return found;
}

std::set<std::string> ScanCacheStore::failedProbes(const std::vector<ProbeQuery>& videos) {
    std::lock_guard guard(lock_);
    const auto& failed = loaded().failedProbes;
    std::set<std::string> found;
    for (const auto& video : videos) {
        auto it = failed.find(video.id);
        if (it != failed.end() && sameDate(it->second, video.modified)) found.insert(video.id);
    }
    return found;
}

void ScanCacheStore::record(const std::string& id, ScanCache::ProbeEntry entry) {
    std::lock_guard guard(lock_);
    auto& contents = loaded();
    contents.probes[id] = std::move(entry);
    // Without this, failedProbes() would go on naming a video that has since been probed at the
    // same date.
    contents.failedProbes.erase(id);
}

void ScanCacheStore::recordFailure(const std::string& id, std::optional<TimePoint> modificationDate) {
    std::lock_guard guard(lock_);
    loaded().failedProbes[id] = modificationDate;
}

void ScanCacheStore::saveSnapshot(Handoff<ScanCache::Snapshot>& box, Probes probes) {
    auto snapshot = box.take();
    if (!snapshot) return;
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        auto& contents = loaded();
        // A photo with no isPending value counts as not pending and is kept.
        if (snapshot->photos)
            std::erase_if(*snapshot->photos, [](const PhotoCandidate& photo) { return photo.isPending.value_or(false); });
        // The identifiers are collected before the snapshot is moved into lastScan below;
        // afterwards its candidates could no longer be relied on. With candidates A and B, a probe
        // of C is dropped.
        if (probes == Probes::prune) {
            std::set<std::string> keeping;
            for (const auto& candidate : snapshot->candidates) keeping.insert(candidate.id);
            contents.prune(keeping);
        }
        contents.lastScan = std::move(*snapshot);
        changed = saveLocked();
    }
    // Emitted outside the block because a listener that calls lastError() on this thread would
    // lock the same non-recursive mutex again.
    if (changed) lastErrorChanged.emit();
}

void ScanCacheStore::save() {
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        changed = saveLocked();
    }
    if (changed) lastErrorChanged.emit();
}

bool ScanCacheStore::saveLocked() {
    auto failure = cache_.save(loaded());
    // Only a change is reported: success after success, or the same sentence twice, returns false,
    // while a first failure, a different one or a recovery returns true.
    if (failure == lastError_) return false;
    lastError_ = std::move(failure);
    return true;
}

std::optional<std::string> ScanCacheStore::lastError() {
    std::lock_guard guard(lock_);
    return lastError_;
}

bool ScanCacheStore::clear() {
    std::lock_guard guard(lock_);
    // Set to empty contents instead of no value, so loaded() does not read the file again if
    // deleting it fails.
    contents_ = ScanCache::Contents{};
    return cache_.clear();
}

} // namespace shrinkwell
