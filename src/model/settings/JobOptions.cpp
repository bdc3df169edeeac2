#include "model/settings/JobOptions.h"

#include "runtime/Json.h"

namespace shrinkwell {

void to_json(Json& j, const JobOptions& o) {
    j = Json::object();
    j["compressedDirectory"] = o.compressedDirectory;
    j["originalsDirectory"] = o.originalsDirectory;
    json::putOptional(j, "temporaryDirectory", o.temporaryDirectory);
    json::putOptional(j, "copyLocalOriginals", o.copyLocalOriginals);
    j["includeDolbyVision"] = o.includeDolbyVision;
    j["writeSearchMarker"] = o.writeSearchMarker;
    j["maxDurationDifference"] = o.maxDurationDifference;
    j["collisionPolicy"] = o.collisionPolicy;
    j["addToAlbum"] = o.addToAlbum;
    j["albumName"] = o.albumName;
    j["journalPath"] = o.journalPath;
    json::putOptional(j, "importIntoPhotos", o.importIntoPhotos);
    json::putOptional(j, "copyAlbums", o.copyAlbums);
    json::putOptional(j, "copyTitles", o.copyTitles);
    json::putOptional(j, "copyKeywords", o.copyKeywords);
    json::putOptional(j, "deleteOriginalWhenDone", o.deleteOriginalWhenDone);
    json::putOptional(j, "keepOriginals", o.keepOriginals);
    json::putOptional(j, "keepCompressedCopies", o.keepCompressedCopies);
    json::putOptional(j, "photoQuality", o.photoQuality);
    json::putOptional(j, "photoMaxPixels", o.photoMaxPixels);
    json::putOptional(j, "includePNG", o.includePNG);
    json::putOptional(j, "includeRAW", o.includeRAW);
    json::putOptional(j, "keepEditsEditable", o.keepEditsEditable);
    json::putOptional(j, "originalsLayout", o.originalsLayout);
}

void from_json(const Json& j, JobOptions& o) {
    json::requireObject(j, "job options");
    o.compressedDirectory = json::required<std::string>(j, "compressedDirectory");
    o.originalsDirectory = json::required<std::string>(j, "originalsDirectory");
    o.temporaryDirectory = json::optional<std::string>(j, "temporaryDirectory");
    o.copyLocalOriginals = json::optional<bool>(j, "copyLocalOriginals");
    o.includeDolbyVision = json::required<bool>(j, "includeDolbyVision");
    o.writeSearchMarker = json::required<bool>(j, "writeSearchMarker");
    o.maxDurationDifference = json::required<Seconds>(j, "maxDurationDifference");
    o.collisionPolicy = json::required<CollisionPolicy>(j, "collisionPolicy");
    o.addToAlbum = json::required<bool>(j, "addToAlbum");
    o.albumName = json::required<std::string>(j, "albumName");
    o.journalPath = json::required<std::string>(j, "journalPath");
    o.importIntoPhotos = json::optional<bool>(j, "importIntoPhotos");
    o.copyAlbums = json::optional<bool>(j, "copyAlbums");
    o.copyTitles = json::optional<bool>(j, "copyTitles");
    o.copyKeywords = json::optional<std::vector<std::string>>(j, "copyKeywords");
    o.deleteOriginalWhenDone = json::optional<bool>(j, "deleteOriginalWhenDone");
    o.keepOriginals = json::optional<bool>(j, "keepOriginals");
    o.keepCompressedCopies = json::optional<bool>(j, "keepCompressedCopies");
    o.photoQuality = json::optional<double>(j, "photoQuality");
    o.photoMaxPixels = json::optional<std::int64_t>(j, "photoMaxPixels");
    o.includePNG = json::optional<bool>(j, "includePNG");
    o.includeRAW = json::optional<bool>(j, "includeRAW");
    o.keepEditsEditable = json::optional<bool>(j, "keepEditsEditable");
    o.originalsLayout = json::optional<OriginalsLayout>(j, "originalsLayout");
}

} // namespace shrinkwell
