#pragma once
// The album tree of the sidebar, the members of one album, and the library's photos per creation
// year. Without access the albums are empty and an album has no contents; year totals count what
// the library gives. Hidden photos and those in Recently Deleted count nowhere.
#include "library/browse/YearCalendar.h"
#include "model/photos/PhotoAlbum.h"
#include "platform/photos/AssetCollection.h"

#include <map>
#include <optional>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// Favorites and Screenshots first (with these fixed names), then the user's folders and albums.
std::vector<PhotoAlbum> albums();
// Folders holding no album at any depth are left out; empty albums stay.
std::vector<PhotoAlbum> userAlbums(const std::vector<photos::AssetCollection>& collections);
// Absent for a folder or an album that no longer exists.
std::optional<PhotoAlbumContents> albumContents(const PhotoAlbum& album, const YearCalendar& calendar = YearCalendar::local());
// Photos per creation year; years without photos, and photos without a date, have no entry.
std::map<int, int> photoYearTotals(const YearCalendar& calendar = YearCalendar::local());

} // namespace shrinkwell::PhotoLibraryService
