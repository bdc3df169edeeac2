#include "video/estimate/store/EstimateStore.h"

#include "runtime/AtomicFile.h"
#include "runtime/ReadOrAbsent.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell {

bool EstimateStore::State::operator==(const State& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::running: return mode == other.mode && fraction == other.fraction && message == other.message;
    case Kind::failed: return message == other.message;
    case Kind::needsDownload: return true;
    }
    return false;
}

void to_json(Json& j, const EstimateStore::Contents& contents) {
    j = Json::object();
    j["version"] = contents.version;
    Json estimates = Json::object();
    for (const auto& [key, estimate] : contents.estimates) estimates[key] = estimate;
    j["estimates"] = std::move(estimates);
}

void from_json(const Json& j, EstimateStore::Contents& contents) {
    json::requireObject(j, "estimates file");
    contents.version = json::required<int>(j, "version");
    const Json estimates = json::required<Json>(j, "estimates");
    json::requireObject(estimates, "list of estimates");
    contents.estimates.clear();
    for (const auto& [key, value] : estimates.items()) contents.estimates[key] = value.get<CompressionEstimate>();
}

std::string EstimateStore::estimateKey(const MediaItem& item, const EncodingProfile& profile) {
    return item.estimateIdentity() + "#" + profile.estimateKey();
}

EstimateStore::EstimateStore(fs::path url) : url_(std::move(url)) {
    auto document = loadJsonFile(url_);
    if (!document) return;
    // One bad member anywhere makes the whole file count as empty; the next save replaces it.
    auto contents = readOrAbsent([&] { return document->get<Contents>(); });
    if (contents && contents->version == fileVersion) estimates_ = std::move(contents->estimates);
}

std::optional<CompressionEstimate> EstimateStore::estimate(const MediaItem& item, const EncodingProfile& profile) const {
    auto found = estimates_.find(estimateKey(item, profile));
    if (found == estimates_.end()) return std::nullopt;
    return found->second;
}

std::optional<EstimateStore::State> EstimateStore::state(const MediaItem& item) const {
    auto found = states_.find(item.id());
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

void EstimateStore::clearAll() {
    estimates_.clear();
    estimatesChanged.emit();
    save();
}

void EstimateStore::save() {
    if (estimates_.size() > maxEstimates) {
        std::vector<Estimates::value_type*> entries;
        entries.reserve(estimates_.size());
        for (auto& entry : estimates_) entries.push_back(&entry);
        std::nth_element(entries.begin(), entries.begin() + maxEstimates - 1, entries.end(),
                         [](auto* a, auto* b) { return a->second.createdAt > b->second.createdAt; });
        Estimates kept;
        for (std::size_t i = 0; i < maxEstimates; ++i) kept.insert(std::move(*entries[i]));
        estimates_ = std::move(kept);
        estimatesChanged.emit();
    }
    try {
        fs::create_directories(url_.parent_path());
        Json document = Contents{fileVersion, estimates_};
        AtomicFile::write(url_, dumpJson(document));
        setSaveError(std::nullopt);
    } catch (const std::exception& e) {
        setSaveError("Could not save estimates: " + std::string(e.what()));
    }
}

void EstimateStore::putEstimate(const std::string& key, CompressionEstimate estimate) {
    estimates_[key] = std::move(estimate);
    estimatesChanged.emit();
}

void EstimateStore::setState(const std::string& itemKey, State state) {
    auto [at, added] = states_.try_emplace(itemKey, state);
    if (!added) {
        if (at->second == state) return;
        at->second = std::move(state);
    }
    statesChanged.emit();
}

void EstimateStore::removeState(const std::string& itemKey) {
    if (states_.erase(itemKey)) statesChanged.emit();
}

void EstimateStore::setSaveError(std::optional<std::string> error) {
    if (saveError_ == error) return;
    saveError_ = std::move(error);
    saveErrorChanged.emit();
}

} // namespace shrinkwell
