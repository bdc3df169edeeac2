#include "platform/photos/LibraryChanges.h"

#include "platform/photos/AssetCollection.h"
#include "runtime/Uuid.h"

namespace shrinkwell::photos {

std::string collectionIdentifier(const std::string& uuid, CollectionKind kind) {
    return uuid + (kind == CollectionKind::folder ? "/L0/020" : "/L0/040");
}
std::string favoritesIdentifier() { return "00000000-0000-0000-0000-0000000000CB/L0/040"; }
std::string screenshotsIdentifier() { return "00000000-0000-0000-0000-0000000000D3/L0/040"; }

std::string CollectionCreation::placeholderIdentifier() const { return collectionIdentifier(uuid, kind); }

AssetCreation& LibraryChanges::createAsset() {
    creations.push_back({.uuid = makeUuid()});
    return creations.back();
}

AssetUpdate& LibraryChanges::changeAsset(const std::string& identifier) {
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
    return creations.empty() && updates.empty() && deletions.empty() && collectionCreations.empty() &&
           collectionUpdates.empty() && collectionDeletions.empty();
}

} // namespace shrinkwell::photos
