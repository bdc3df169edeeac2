/*
 * Compares and replaces the folders a job writes into, and converts job options and job results to
 * and from JSON. Reading options checks that folder and journal paths are absolute or empty, but
 * stores them as they were written; differences in spelling are evened out later, when
 * writesInto() compares folders. Each writer and its reader name the same keys, so a field has to
 * be added to both, and a value that may be missing has to be optional on both sides.
 */
#include "model/settings/JobOptions.h"

#include "runtime/Json.h"
#include "runtime/Utf8.h"

#include <filesystem>

namespace shrinkwell {

namespace {

// "a/./b/" and "a/b" name the same folder.
std::filesystem::path sameFolder(const std::string& folder) {
    // Works on the text alone: the disk is not consulted and symbolic links are not resolved, so
    // two different routes to one folder count as different.
    auto path = std::filesystem::path(folder).lexically_normal();
    // Normalising keeps a trailing slash, which shows as an empty file name. "/a/b/" therefore
    // goes through parent_path() and becomes "/a/b", while "/a/b" is returned directly.
    return path.has_filename() ? path : path.parent_path();
}

// Empty reads as not given (files of earlier versions hold such jobs): such a job names no folder and
// runs only once a retry gave it the current ones.
std::string absolute(std::string path, std::string_view key) {
    // A relative path would depend on the working directory of the process that runs the job. The
    // path goes into the message in sanitized form, since its bytes need not be valid UTF-8.
    if (!path.empty() && !std::filesystem::path(path).is_absolute())
        throw JsonFormatError("The folder \u201C" + sanitizeUtf8(path) + "\u201D of \u201C" + std::string(key) +
                              "\u201D is not an absolute path.");
    return path;
}

} // namespace

// An absent temporary folder agrees with any, but an empty compressed or originals folder equals
// just another empty one. The journal is not compared, so a job with a different journal path can
// still match.
bool JobOptions::writesInto(const JobFolders& folders) const {
    return sameFolder(compressedDirectory) == sameFolder(folders.compressed) &&
           sameFolder(originalsDirectory) == sameFolder(folders.originals) &&
           (!temporaryDirectory || sameFolder(*temporaryDirectory) == sameFolder(folders.temporary));
}

// Replaces the journal along with the folders and gives a temporary folder to a job that had none.
// Afterwards writesInto() is true for the same folders.
void JobOptions::setFolders(const JobFolders& folders) {
    compressedDirectory = folders.compressed;
    originalsDirectory = folders.originals;
    temporaryDirectory = folders.temporary;
    journalPath = folders.journal;
}

// Fields written through putOptional are read back as optional, the plain ones as required.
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

// A setting added later has to be read as optional, or jobs stored without its key would no longer
// load. The target is filled step by step, so after an error it may hold a mix of old and new
// values.
void from_json(const Json& j, JobOptions& o) {
    json::requireObject(j, "job options");
    o.compressedDirectory = absolute(json::required<std::string>(j, "compressedDirectory"), "compressedDirectory");
    o.originalsDirectory = absolute(json::required<std::string>(j, "originalsDirectory"), "originalsDirectory");
    o.temporaryDirectory = json::optional<std::string>(j, "temporaryDirectory");
    // Called for its check alone; the returned path is the same text. An empty string passes and
    // remains a present value, which writesInto() compares, unlike an absent one.
    if (o.temporaryDirectory) absolute(*o.temporaryDirectory, "temporaryDirectory");
    o.copyLocalOriginals = json::optional<bool>(j, "copyLocalOriginals");
    o.includeDolbyVision = json::required<bool>(j, "includeDolbyVision");
    o.writeSearchMarker = json::required<bool>(j, "writeSearchMarker");
    o.maxDurationDifference = json::required<Seconds>(j, "maxDurationDifference");
    o.collisionPolicy = json::required<CollisionPolicy>(j, "collisionPolicy");
    o.addToAlbum = json::required<bool>(j, "addToAlbum");
    o.albumName = json::required<std::string>(j, "albumName");
    o.journalPath = absolute(json::required<std::string>(j, "journalPath"), "journalPath");
    o.importIntoPhotos = json::optional<bool>(j, "importIntoPhotos");
    o.copyAlbums = json::optional<bool>(j, "copyAlbums");
    o.copyTitles = json::optional<bool>(j, "copyTitles");
    // A list here, whereas the setting of this name holds one text.
    o.copyKeywords = json::optional<std::vector<std::string>>(j, "copyKeywords");
    o.deleteOriginalWhenDone = json::optional<bool>(j, "deleteOriginalWhenDone");
    o.keepOriginals = json::optional<bool>(j, "keepOriginals");
    o.keepCompressedCopies = json::optional<bool>(j, "keepCompressedCopies");
    // A job carries the quality as a number, not as the enumeration the settings store.
    o.photoQuality = json::optional<double>(j, "photoQuality");
    o.photoMaxPixels = json::optional<std::int64_t>(j, "photoMaxPixels");
    o.includePNG = json::optional<bool>(j, "includePNG");
    o.includeRAW = json::optional<bool>(j, "includeRAW");
    o.keepEditsEditable = json::optional<bool>(j, "keepEditsEditable");
    o.originalsLayout = json::optional<OriginalsLayout>(j, "originalsLayout");
}

void to_json(Json& j, const JobOutcomeResult& r) {
    j = Json::object();
    j["outputPath"] = r.outputPath;
    json::putOptional(j, "originalPath", r.originalPath);
    json::putOptional(j, "originalPaths", r.originalPaths);
    j["sourceSize"] = r.sourceSize;
    j["outputSize"] = r.outputSize;
    json::putOptional(j, "archivedSize", r.archivedSize);
    j["warnings"] = r.warnings;
    json::putOptional(j, "importedAssetIdentifier", r.importedAssetIdentifier);
    json::putOptional(j, "importVerified", r.importVerified);
    json::putOptional(j, "fieldsCopied", r.fieldsCopied);
    j["outputKept"] = r.outputKept;
    // Written just when true, so a missing key means false. The reader has to keep that default,
    // or results without the key would change their meaning.
    if (r.originalInAlbum) j["originalInAlbum"] = true;
    json::putOptional(j, "actualEncoder", r.actualEncoder);
    json::putOptional(j, "pairSizes", r.pairSizes);
    json::putOptional(j, "photoResize", r.photoResize);
}

// Paths in a result are taken as they stand, without the absolute-path check that job options go
// through.
void from_json(const Json& j, JobOutcomeResult& r) {
    json::requireObject(j, "job result");
    r.outputPath = json::required<std::string>(j, "outputPath");
    r.originalPath = json::optional<std::string>(j, "originalPath");
    r.originalPaths = json::optional<std::vector<std::string>>(j, "originalPaths");
    r.sourceSize = json::required<std::int64_t>(j, "sourceSize");
    r.outputSize = json::required<std::int64_t>(j, "outputSize");
    r.archivedSize = json::optional<std::int64_t>(j, "archivedSize");
    r.warnings = json::required<std::vector<std::string>>(j, "warnings");
    r.importedAssetIdentifier = json::optional<std::string>(j, "importedAssetIdentifier");
    // Stays optional after reading, so not recorded, false and true remain three distinct states,
    // unlike originalInAlbum below.
    r.importVerified = json::optional<bool>(j, "importVerified");
    r.fieldsCopied = json::optional<bool>(j, "fieldsCopied");
    r.outputKept = json::required<bool>(j, "outputKept");
    // Folds a missing key and a stored false into the same value, matching what the writer leaves
    // out.
    r.originalInAlbum = json::optional<bool>(j, "originalInAlbum").value_or(false);
    r.actualEncoder = json::optional<Encoder>(j, "actualEncoder");
    r.pairSizes = json::optional<LivePairSizes>(j, "pairSizes");
    r.photoResize = json::optional<PhotoResize>(j, "photoResize");
}

} // namespace shrinkwell
