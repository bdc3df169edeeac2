/*
 * Works out how many bytes a library photo takes and how many of them an archive needs, and moves
 * candidates to and from JSON. A candidate can start out pending, built from a stub before its
 * size is known. archivedBytes starts from originalBytes and asks keepsEditEditable which files
 * count, so a change to either shifts the archive figure too.
 */
#include "model/photos/PhotoCandidate.h"

#include "runtime/JsonDates.h"

namespace shrinkwell {

void to_json(Json& j, const AlternatePhoto& alternate) {
    j = Json::object();
    j["filename"] = alternate.filename;
    j["uniformTypeIdentifier"] = alternate.uniformTypeIdentifier;
    j["sizeBytes"] = alternate.sizeBytes;
}

void from_json(const Json& j, AlternatePhoto& alternate) {
    json::requireObject(j, "alternate photo");
    alternate.filename = json::required<std::string>(j, "filename");
    alternate.uniformTypeIdentifier = json::required<std::string>(j, "uniformTypeIdentifier");
    alternate.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
}

PhotoCandidate PhotoCandidate::pending(const PhotoStub& stub) {
    PhotoCandidate c;
    c.id = stub.id;
    c.filename = stub.filename;
    c.uniformTypeIdentifier = stub.uniformTypeIdentifier;
    c.pixelWidth = stub.pixelWidth;
    c.pixelHeight = stub.pixelHeight;
    c.creationDate = stub.creationDate;
    c.modificationDate = stub.modificationDate;
    c.mediaSubtypes = stub.mediaSubtypes;
    c.hasGainMap = stub.hasGainMap;
    // The 0 here and the missing RAW pair below are placeholders, not findings; isPending marks
    // the candidate as such.
    c.sizeBytes = 0;
    c.isEdited = stub.hasAdjustments;
    c.hasRAWPair = false;
    c.isPending = true;
    return c;
}

std::int64_t PhotoCandidate::originalBytes() const {
    // A known companion size takes precedence over the rules below. A 3 MB render with a 5 MB
    // original and 1 MB of edit data makes 9 MB.
    if (originalCompanionBytes) return sizeBytes + *originalCompanionBytes + editBytes.value_or(0);
    if (isLive()) return sizeBytes + (alternate ? alternate->sizeBytes : 0);
    // An estimate: the second file's size is unknown, so it is taken to be as large as the first.
    // A photo that is both edited and paired with a RAW is still only doubled.
    return isEdited || hasRAWPair ? 2 * sizeBytes : sizeBytes;
}

bool PhotoCandidate::keepsEditEditable(bool keepEditsEditable) const {
    // All of these must hold whatever the Live Photo state: there is an edit, the caller wants it
    // kept, and no RAW is involved.
    if (!isEdited || !keepEditsEditable || isRAW() || hasRAWPair) return false;
    // A still that was a Live Photo before its edit keeps a video no edited still can carry.
    if (!isLive()) return !pairedVideoBytes;
    // An unset liveEdit answers no, just like notRendered.
    return liveEdit && *liveEdit != LiveEdit::notRendered;
}

std::int64_t PhotoCandidate::archivedBytes(bool keepEditsEditable) const {
    // Takes out the edit data that originalBytes added to the companion: of the 9 MB above, 8 MB
    // remain. When the edit is not kept editable, that is the answer.
    const std::int64_t pictures = originalBytes() - editBytes.value_or(0);
    if (!keepsEditEditable(keepEditsEditable)) return pictures;
    // What the asset shows is the render; the unedited files are its companions, and a Live Photo
    // whose video was not rendered anew shows its unedited video.
    const std::int64_t unedited = pictures - sizeBytes;
    // An unset or notRendered liveEdit has already returned above. Subtracting the shown size also
    // took out the unedited video, so it is added back: 8 MB shown, 5 MB of it video, with a 4 MB
    // companion gives 12 - 8 + 5 = 9 MB.
    const bool showsUneditedVideo = isLive() && liveEdit != LiveEdit::rendered;
    return unedited + (showsUneditedVideo ? pairedVideoBytes.value_or(0) : 0);
}

// The keys must match those from_json reads. A field added there as required would make it reject
// text stored without that field.
void to_json(Json& j, const PhotoCandidate& c) {
    j = Json::object();
    j["id"] = c.id;
    j["filename"] = c.filename;
    j["uniformTypeIdentifier"] = c.uniformTypeIdentifier;
    j["pixelWidth"] = c.pixelWidth;
    j["pixelHeight"] = c.pixelHeight;
    j["sizeBytes"] = c.sizeBytes;
    json::putIsoDate(j, "creationDate", c.creationDate);
    json::putIsoDate(j, "modificationDate", c.modificationDate);
    j["mediaSubtypes"] = c.mediaSubtypes;
    j["isEdited"] = c.isEdited;
    j["hasRAWPair"] = c.hasRAWPair;
    json::putOptional(j, "pairedVideoBytes", c.pairedVideoBytes);
    json::putOptional(j, "liveEdit", c.liveEdit);
    json::putOptional(j, "isLocal", c.isLocal);
    json::putOptional(j, "isPending", c.isPending);
    json::putOptional(j, "hasGainMap", c.hasGainMap);
    json::putOptional(j, "originalCompanionBytes", c.originalCompanionBytes);
    json::putOptional(j, "editBytes", c.editBytes);
    json::putOptional(j, "originalsAreLocal", c.originalsAreLocal);
    json::putOptional(j, "alternate", c.alternate);
    json::putOptional(j, "liveTurnedOff", c.liveTurnedOff);
}

// Fields are assigned as they are read, so a failure partway leaves the candidate partly
// overwritten.
void from_json(const Json& j, PhotoCandidate& c) {
    json::requireObject(j, "photo");
    c.id = json::required<std::string>(j, "id");
    c.filename = json::required<std::string>(j, "filename");
    c.uniformTypeIdentifier = json::required<std::string>(j, "uniformTypeIdentifier");
    c.pixelWidth = json::required<std::int64_t>(j, "pixelWidth");
    c.pixelHeight = json::required<std::int64_t>(j, "pixelHeight");
    c.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
    c.creationDate = json::optionalIsoDate(j, "creationDate");
    c.modificationDate = json::optionalIsoDate(j, "modificationDate");
    c.mediaSubtypes = json::required<std::uint64_t>(j, "mediaSubtypes");
    c.isEdited = json::required<bool>(j, "isEdited");
    c.hasRAWPair = json::required<bool>(j, "hasRAWPair");
    c.pairedVideoBytes = json::optional<std::int64_t>(j, "pairedVideoBytes");
    c.liveEdit = json::optional<LiveEdit>(j, "liveEdit");
    c.isLocal = json::optional<bool>(j, "isLocal");
    c.isPending = json::optional<bool>(j, "isPending");
    c.hasGainMap = json::optional<bool>(j, "hasGainMap");
    c.originalCompanionBytes = json::optional<std::int64_t>(j, "originalCompanionBytes");
    c.editBytes = json::optional<std::int64_t>(j, "editBytes");
    c.originalsAreLocal = json::optional<bool>(j, "originalsAreLocal");
    c.alternate = json::optional<AlternatePhoto>(j, "alternate");
    c.liveTurnedOff = json::optional<bool>(j, "liveTurnedOff");
}

} // namespace shrinkwell
