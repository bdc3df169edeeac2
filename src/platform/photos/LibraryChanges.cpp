/*
 * Collects what a caller asks for as plain records, touching neither database nor files, and holds
 * the rules on identifiers and on which resource types fit together. Each asking method appends a
 * record and, for creations and updates, hands back a reference the caller goes on filling. New
 * records get their uuid at once, so a block can already use the placeholder identifier of an
 * album or asset it has just asked for.
 */
#include "platform/photos/LibraryChanges.h"

#include "platform/photos/AssetCollection.h"
#include "runtime/Uuid.h"

#include <set>

namespace shrinkwell::photos {

std::string collectionIdentifier(const std::string& uuid, CollectionKind kind) {
    return uuid + (kind == CollectionKind::folder ? "/L0/020" : "/L0/040");
}
// This and the screenshots identifier stand for collections that are computed: an asset query
// compares against them and filters on a column of the asset instead of joining the membership
// table.
std::string favoritesIdentifier() { return "00000000-0000-0000-0000-0000000000CB/L0/040"; }
std::string screenshotsIdentifier() { return "00000000-0000-0000-0000-0000000000D3/L0/040"; }

bool supportsResourceTypes(const std::vector<int>& types) {
    const std::set<int> present(types.begin(), types.end());
    // A set drops repeats, so a smaller set means that a type was given twice: {1, 1} leaves one
    // element against two and is refused.
    if (present.size() != types.size()) return false;
    using namespace ResourceType;
    // The constants need their full names here and below, because the local variables photo and
    // video hide them.
    const bool photo = present.count(ResourceType::photo) != 0, video = present.count(ResourceType::video) != 0;
    // Equal flags mean both main files or none, so {1, 2}, {9} and an empty list all end here.
    if (photo == video) return false;
    const std::set<int> beside =
        photo ? std::set<int>{ResourceType::photo, alternatePhoto, fullSizePhoto, adjustmentData, adjustmentBasePhoto,
                              pairedVideo, fullSizePairedVideo, adjustmentBasePairedVideo, cameraAdjustmentData,
                              extraAdjustmentData}
              : std::set<int>{ResourceType::video, fullSizeVideo, adjustmentData, adjustmentBaseVideo, cameraAdjustmentData,
                              extraAdjustmentData};
    const std::set<int> needAdjustmentData = {fullSizePhoto,       fullSizeVideo,        fullSizePairedVideo,
                                              adjustmentBasePhoto, adjustmentBasePairedVideo, adjustmentBaseVideo,
                                              cameraAdjustmentData, extraAdjustmentData};
    auto has = [&](int type) { return present.count(type) != 0; };
    // For example {1, 9, 10} fails, as 10 needs the edit data 7; {1, 7, 9, 10} passes all three
    // tests, and {2, 9} fails the first one, as a paired video has no place beside a video.
    for (int type : present) {
        if (!beside.count(type)) return false;
        if (needAdjustmentData.count(type) && !has(adjustmentData)) return false;
        if ((type == fullSizePairedVideo || type == adjustmentBasePairedVideo) && !has(pairedVideo)) return false;
    }
    return true;
}

std::string CollectionCreation::placeholderIdentifier() const { return collectionIdentifier(uuid, kind); }

AssetCreation& LibraryChanges::createAsset() {
    creations.push_back({.uuid = makeUuid()});
    return creations.back();
}

AssetUpdate& LibraryChanges::changeAsset(const std::string& identifier) {
    // Repeated calls for one identifier are not merged: each adds an update of its own, in the
    // order asked.
    updates.push_back({.identifier = identifier});
    return updates.back();
}

void LibraryChanges::deleteAssets(const std::vector<std::string>& identifiers) {
    deletions.insert(deletions.end(), identifiers.begin(), identifiers.end());
}

CollectionCreation& LibraryChanges::createAlbum(std::string title, std::string parentFolder) {
    collectionCreations.push_back(
        {.uuid = makeUuid(), .kind = CollectionKind::album, .title = std::move(title), .parentIdentifier = std::move(parentFolder)});
    return collectionCreations.back();
}

CollectionCreation& LibraryChanges::createFolder(std::string title, std::string parentFolder) {
    collectionCreations.push_back(
        {.uuid = makeUuid(), .kind = CollectionKind::folder, .title = std::move(title), .parentIdentifier = std::move(parentFolder)});
    return collectionCreations.back();
}

CollectionUpdate& LibraryChanges::changeCollection(const std::string& identifier) {
    collectionUpdates.push_back({.identifier = identifier});
    return collectionUpdates.back();
}

void LibraryChanges::deleteCollections(const std::vector<std::string>& identifiers) {
    collectionDeletions.insert(collectionDeletions.end(), identifiers.begin(), identifiers.end());
}

bool LibraryChanges::isEmpty() const {
    // Counts records, not their content: an update in which nothing was set still makes the
    // request non-empty.
    return creations.empty() && updates.empty() && deletions.empty() && collectionCreations.empty() &&
           collectionUpdates.empty() && collectionDeletions.empty();
}

} // namespace shrinkwell::photos
