/*
 * Builds the album tree, the contents of one album and the photo counts per year from queries to
 * the shared library. albums picks the two smart albums out of the top level by subtype and leaves
 * the user's collections to userAlbums, which descends into folders by calling itself.
 * albumContents resolves a PhotoAlbum back to a collection before fetching its assets, while
 * photoYearTotals finds the first and last year and then asks for one count per year. No result is
 * kept between calls.
 */
#include "library/browse/AlbumsAndYears.h"

#include "library/PhotoLibraryService.h"

#include <algorithm>

namespace shrinkwell::PhotoLibraryService {

namespace {

std::optional<photos::AssetCollection> smartAlbum(const std::vector<photos::AssetCollection>& top, int subtype) {
    auto it = std::find_if(top.begin(), top.end(), [subtype](const auto& c) { return c.subtype == subtype; });
    return it == top.end() ? std::nullopt : std::optional(*it);
}

// Favorites and Screenshots are found again by subtype, so their stored id matters only when that
// finds nothing; other kinds go straight to the id.
std::optional<photos::AssetCollection> assetCollection(photos::PhotoLibrary& library, const PhotoAlbum& album) {
    const int smart = album.kind == PhotoAlbum::Kind::favorites     ? photos::AlbumSubtype::smartFavorites
                      : album.kind == PhotoAlbum::Kind::screenshots ? photos::AlbumSubtype::smartScreenshots
                                                                    : 0;
    if (smart)
        if (auto found = smartAlbum(library.topLevelCollections(), smart)) return found;
    // A folder's id gives no result, because only a collection of kind album is accepted.
    for (auto& collection : library.collections({album.id}))
        if (collection.kind == photos::CollectionKind::album) return collection;
    return std::nullopt;
}

} // namespace

std::vector<PhotoAlbum> albums() {
    auto library = sharedLibrary();
    if (!library) return {};
    const auto top = library->topLevelCollections();
    std::vector<PhotoAlbum> result;
    if (auto favorites = smartAlbum(top, photos::AlbumSubtype::smartFavorites))
        result.push_back({favorites->localIdentifier, "Favorites", PhotoAlbum::Kind::favorites, {}});
    if (auto screenshots = smartAlbum(top, photos::AlbumSubtype::smartScreenshots))
        result.push_back({screenshots->localIdentifier, "Screenshots", PhotoAlbum::Kind::screenshots, {}});
    std::vector<photos::AssetCollection> user;
    // userAlbums does not test for smart albums itself, so they have to be removed before the
    // call.
    std::copy_if(top.begin(), top.end(), std::back_inserter(user), [](const auto& c) { return !c.isSmart(); });
    auto albums = userAlbums(user);
    result.insert(result.end(), std::make_move_iterator(albums.begin()), std::make_move_iterator(albums.end()));
    return result;
}

std::vector<PhotoAlbum> userAlbums(const std::vector<photos::AssetCollection>& collections) {
    auto library = sharedLibrary();
    std::vector<PhotoAlbum> result;
    if (!library) return result;
    for (const auto& collection : collections) {
        if (collection.kind == photos::CollectionKind::folder) {
            // The children come first because they decide whether the folder appears: one holding
            // just an empty folder vanishes, one holding an empty album stays.
            auto children = userAlbums(library->collectionsIn(collection.localIdentifier));
            if (children.empty()) continue;
            result.push_back({collection.localIdentifier, collection.title.empty() ? "Untitled Folder" : collection.title,
                              PhotoAlbum::Kind::folder, std::move(children)});
        } else if (collection.kind == photos::CollectionKind::album) {
            result.push_back({collection.localIdentifier, collection.title.empty() ? "Untitled Album" : collection.title,
                              PhotoAlbum::Kind::album, {}});
        }
    }
    return result;
}

std::optional<PhotoAlbumContents> albumContents(const PhotoAlbum& album, const YearCalendar& calendar) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    auto collection = assetCollection(*library, album);
    if (!collection) return std::nullopt;
    PhotoAlbumContents contents;
    for (const auto& asset : library->fetchAssets({.collection = collection->localIdentifier})) {
        contents.assetIDs.insert(asset.localIdentifier);
        // Every fetched asset's identifier is kept, but only images enter the year totals; undated
        // ones are counted under year 0.
        if (asset.mediaType == photos::AssetMediaType::image)
            ++contents.photoYearTotals[asset.creationDate ? calendar.yearOf(*asset.creationDate) : 0];
    }
    return contents;
}

std::map<int, int> photoYearTotals(const YearCalendar& calendar) {
    auto library = sharedLibrary();
    if (!library) return {};
    using Order = photos::AssetQuery::Order;
    // One photo from each end of the date order bounds the years, so no full fetch is needed.
    auto edge = [&](Order order) -> std::optional<TimePoint> {
        auto first = library->fetchAssets({.mediaType = photos::AssetMediaType::image, .order = order, .limit = 1});
        return first.empty() ? std::nullopt : first.front().creationDate;
    };
    const auto oldest = edge(Order::creationAscending);
    const auto newest = edge(Order::creationDescending);
    if (!oldest || !newest) return {};
    const int first = calendar.yearOf(*oldest);
    const int last = std::max(first, calendar.yearOf(*newest));
    std::map<int, int> totals;
    for (int year = first; year <= last; ++year) {
        // The end of one year is the start of the next, so neighbouring ranges leave no gap.
        // Photos from 2019 to 2021 take three counts, and a 2020 without photos gets no entry.
        const auto start = calendar.startOfYear(year), end = calendar.startOfYear(year + 1);
        if (!start || !end) continue;
        const auto count = library->countAssets({.mediaType = photos::AssetMediaType::image, .createdFrom = start, .createdBefore = end});
        if (count > 0) totals[year] = int(count);
    }
    return totals;
}

} // namespace shrinkwell::PhotoLibraryService
