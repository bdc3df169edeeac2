/*
 * Gathers the facts of an original, and creates its copy in the library with those the plan kept.
 * importCopy works in two stages: it first looks up the plan's albums and the original's place in
 * each, then makes the asset and its album entries in a single change, so that they succeed or
 * fail together. addAssets does the same for an album chosen by title, using findAlbum to decide
 * between adding and creating. Cancellation passes through both unchanged, while other failures of
 * the change become a PhotoLibraryError with a readable reason.
 */
#include "library/ImportCopy.h"

#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "library/TimeZoneAndLive.h"
#include "platform/photos/LibraryChanges.h"
#include "platform/photos/PhotoLibrary.h"

#include <algorithm>

namespace shrinkwell::PhotoLibraryService {

namespace {

constexpr int photoType = 1;
constexpr int videoType = 2;
constexpr int pairedVideoType = 9;

// Never returns an empty text, which reasonOf relies on when it looks at the last character.
std::string detailOf(const std::exception& error) {
    std::string detail = error.what();
    return detail.empty() ? "unknown error" : detail;
}

// The import's sentence goes on after its reason, so the reason loses its closing full stop.
std::string reasonOf(const std::exception& error) {
    // "The disk is full." becomes "The disk is full". Only one full stop is taken off.
    std::string reason = detailOf(error);
    if (reason.back() == '.') reason.pop_back();
    return reason;
}

// The name comes from the resource matching the asset's media type, so a paired video or edit part
// listed earlier does not win. Without such a resource the first one's name is used, and with no
// resources the name is empty.
std::string mainFilename(const photos::Asset& asset, const std::vector<photos::AssetResource>& resources) {
    const int mainType = asset.mediaType == photos::AssetMediaType::image ? photoType : videoType;
    auto main = std::find_if(resources.begin(), resources.end(), [&](const auto& r) { return r.type == mainType; });
    if (main != resources.end()) return main->originalFilename;
    return resources.empty() ? std::string() : resources.front().originalFilename;
}

// Regular albums in the order the library lists them, each folder's albums where the folder stands.
void collectRegularAlbums(photos::PhotoLibrary& library, const std::vector<photos::AssetCollection>& level,
                          std::vector<photos::AssetCollection>& albums) {
    // Depth first: a level holding album A, a folder with B and C, then album D gives A, B, C, D.
    // This order decides which album findAlbum returns when several share a title. Albums of other
    // subtypes are left out.
    for (const auto& collection : level) {
        if (collection.kind == photos::CollectionKind::folder) collectRegularAlbums(library, library.collectionsIn(collection.localIdentifier), albums);
        else if (collection.subtype == photos::AlbumSubtype::regular) albums.push_back(collection);
    }
}

} // namespace

// One resource list serves the whole function. Without a library the albums simply stay empty, and
// the other facts are still returned.
PhotosImport::Source importFacts(const photos::Asset& original) {
    const auto list = resources(original);
    PhotosImport::Source source{.filename = mainFilename(original, list),
                                .creationDate = original.creationDate,
                                .location = original.location,
                                .isFavorite = original.isFavorite,
                                .isHidden = original.isHidden,
                                .duration = original.duration,
                                .mediaSubtypes = original.mediaSubtypes,
                                .isPhoto = original.mediaType == photos::AssetMediaType::image,
                                .pixelWidth = original.pixelWidth,
                                .pixelHeight = original.pixelHeight,
                                .rating = original.rating,
                                .timeZoneOffset = timeZoneOffset(original)};
    if (auto library = sharedLibrary())
        for (const auto& album : library->albumsContaining(original.localIdentifier))
            source.albums.push_back({album.localIdentifier, album.title.empty() ? "Untitled" : album.title,
                                     PhotosImport::Album::kindOf(album.subtype), album.canAddContent});
    return source;
}

// For members X, original, Y the original is at 0-based position 1 and the result is 2, so the
// copy goes between the original and Y. For an original in last place the result equals the number
// of members, which is the end of the album.
std::optional<std::size_t> insertionIndex(const photos::Asset& original, const std::string& albumIdentifier) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    // Items in Recently Deleted keep their place in an album, and the store's index counts them.
    const auto members = library->fetchAssets({.includeHidden = true, .includeTrashed = true, .collection = albumIdentifier});
    auto found = std::find_if(members.begin(), members.end(), [&](const auto& a) { return a.localIdentifier == original.localIdentifier; });
    if (found == members.end()) return std::nullopt;
    return std::size_t(found - members.begin()) + 1;
}

std::string importCopy(const std::filesystem::path& file, const PhotosImport::Plan& plan, const photos::Asset& original,
                       int resourceType, const std::optional<PairedVideo>& pairedVideo,
                       const std::vector<PhotoEditTransfer::Part>& editResources) {
    // A missing library is reported as a failed import too, so callers meet one kind of error for
    // it.
    auto library = sharedLibrary();
    if (!library) throw PhotoLibraryError::importFailed(reasonOf(PhotoLibraryError::notAuthorized()));
    // Positions are taken before the change; an album deleted since the plan is simply not found.
    std::vector<std::string> albumIdentifiers;
    // Only albums the library still returns get a position. An album that no longer contains the
    // original keeps an entry with no index, so the copy is still added there, without a chosen
    // place.
    for (const auto& album : plan.albums) albumIdentifiers.push_back(album.identifier);
    std::vector<std::pair<std::string, std::optional<std::size_t>>> positions;
    if (!albumIdentifiers.empty())
        for (const auto& album : library->collections(albumIdentifiers))
            positions.emplace_back(album.localIdentifier, insertionIndex(original, album.localIdentifier));

    std::string identifier;
    try {
        // The block captures local variables by reference, and the identifier it sets is returned
        // after performChanges. It must therefore have run by the time that call returns.
        library->performChanges([&](photos::LibraryChanges& changes) {
            auto& creation = changes.createAsset();
            // The main file goes first, then the paired video, then the edit parts, all as
            // resources of one asset. Each carries the name to record, which may differ from the
            // name of the file on disk.
            creation.resources.push_back({.type = resourceType, .file = file, .originalFilename = plan.originalFilename});
            if (pairedVideo)
                creation.resources.push_back({.type = pairedVideoType, .file = pairedVideo->path, .originalFilename = pairedVideo->filename});
            for (const auto& part : editResources)
                creation.resources.push_back({.type = part.type, .file = part.path, .originalFilename = part.filename});
            // The plan decides whether a place is carried at all; the original only supplies the
            // fuller value when it has one.
            creation.creationDate = plan.creationDate;
            // The original's own place, which may say more than the plan's two numbers.
            if (plan.location) creation.location = original.location ? original.location : plan.location;
            creation.isFavorite = plan.isFavorite;
            creation.isHidden = plan.isHidden;
            // A rating below 1 is not passed on, so the new asset's rating field stays as
            // createAsset made it.
            if (plan.rating >= 1) creation.rating = plan.rating;
            // The asset does not exist until the change is done, so the album updates below refer
            // to it by this placeholder. The same identifier is what the caller gets back.
            identifier = creation.placeholderIdentifier();
            for (const auto& [album, index] : positions) {
                auto& update = changes.changeCollection(album);
                update.addAssets.push_back(identifier);
                update.insertIndex = index;
            }
        });
    } catch (const CancelledError&) {
        // Rethrown as it is, so that a cancelled job is not reported as a failed import.
        throw;
    } catch (const std::exception& error) {
        throw PhotoLibraryError::importFailed(reasonOf(error));
    }
    return identifier;
}

bool canCreateAsset(const std::vector<int>& resourceTypes) { return photos::supportsResourceTypes(resourceTypes); }

// Titles must match exactly, including case. Albums inside folders are searched too, in the order
// collectRegularAlbums gives.
std::optional<std::string> findAlbum(const std::string& title) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    std::vector<photos::AssetCollection> albums;
    collectRegularAlbums(*library, library->topLevelCollections(), albums);
    auto found = std::find_if(albums.begin(), albums.end(), [&](const auto& album) { return album.title == title; });
    if (found == albums.end()) return std::nullopt;
    return found->localIdentifier;
}

void addAssets(const std::vector<std::string>& identifiers, const std::string& albumTitle) {
    if (identifiers.empty()) return;
    auto library = sharedLibrary();
    if (!library) throw PhotoLibraryError::albumFailed(PhotoLibraryError::notAuthorized().what());
    // Looked up before the change, so the block only has to choose between adding to a known album
    // and creating one. A new album and its contents arrive in the same change.
    const auto album = findAlbum(albumTitle);
    try {
        library->performChanges([&](photos::LibraryChanges& changes) {
            if (album) changes.changeCollection(*album).addAssets = identifiers;
            else changes.createAlbum(albumTitle).assets = identifiers;
        });
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        // Unlike in importCopy, the reason keeps its closing full stop here.
        throw PhotoLibraryError::albumFailed(detailOf(error));
    }
}

} // namespace shrinkwell::PhotoLibraryService
