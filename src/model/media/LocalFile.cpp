#include "model/media/LocalFile.h"

#include "runtime/Base64.h"
#include "runtime/Hashing.h"
#include "runtime/Json.h"
#include "runtime/Utf8.h"

namespace shrinkwell {

namespace {
void putDate(Json& j, const char* key, const std::optional<TimePoint>& date) {
    if (date) j[key] = referenceSeconds(*date);
}

std::optional<TimePoint> readDate(const Json& j, const char* key) {
    auto seconds = json::optional<double>(j, key);
    if (!seconds) return std::nullopt;
    auto date = dateFromReferenceSeconds(*seconds);
    if (!date) throw JsonFormatError(std::string("The value of \u201C") + key + "\u201D is not a date.");
    return date;
}
} // namespace

void to_json(Json& j, const LocalFile& f) {
    j = Json::object();
    j["path"] = sanitizeUtf8(f.path);
    // JSON text cannot hold a name that is not UTF-8; its exact bytes ride beside the readable form.
    if (!isValidUtf8(f.path)) j["pathBytes"] = base64Encode({f.path.begin(), f.path.end()});
    j["sizeBytes"] = f.sizeBytes;
    putDate(j, "creationDate", f.creationDate);
    putDate(j, "modificationDate", f.modificationDate);
    j["addedAt"] = referenceSeconds(f.addedAt);
    if (f.probe) j["probe"] = *f.probe;
    json::putOptional(j, "problem", f.problem);
}

void from_json(const Json& j, LocalFile& f) {
    json::requireObject(j, "local file");
    f.path = json::required<std::string>(j, "path");
    if (auto raw = json::optional<std::string>(j, "pathBytes")) {
        auto bytes = base64Decode(*raw);
        if (!bytes) throw JsonFormatError("The stored bytes of a path are not Base64.");
        f.path.assign(bytes->begin(), bytes->end());
    }
    f.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
    f.creationDate = readDate(j, "creationDate");
    f.modificationDate = readDate(j, "modificationDate");
    auto added = dateFromReferenceSeconds(json::required<double>(j, "addedAt"));
    if (!added) throw JsonFormatError("The value of \u201CaddedAt\u201D is not a date.");
    f.addedAt = *added;
    f.probe = json::optional<ProbeResult>(j, "probe");
    f.problem = json::optional<std::string>(j, "problem");
}

} // namespace shrinkwell

size_t std::hash<shrinkwell::LocalFile>::operator()(const shrinkwell::LocalFile& f) const noexcept {
    return shrinkwell::hashFields(f.path, f.sizeBytes, f.creationDate, f.modificationDate, f.addedAt, f.probe,
                                  f.problem);
}
