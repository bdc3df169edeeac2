#pragma once
// What the Photos screen shows where its list goes once a library is open: "Loading…" until the
// list first holds the library's photos (a warm start must not say there are none while the saved
// list is still being sorted), an invitation to import when the library holds no photos, else the
// list (which may be empty: photos set aside as too small are still the library's). Main thread only.
#include <cstddef>
#include <map>
#include <optional>

namespace shrinkwell {

class PhotoListPage {
public:
    enum class Shown { notScanned, loading, noPhotos, list };

    struct Inputs {
        bool hasLibrary = false;
        bool photosScanned = false; // a saved scan of a version that read only videos has none
        bool listCurrent = false;   // the list's rows show the items it was last given
        std::size_t libraryPhotos = 0; // every photo of the library, listed or not
    };

    // The library's photos by its count per year when known, else by the listed ones.
    static std::size_t libraryPhotos(std::size_t listed, const std::optional<std::map<int, int>>& yearTotals);

    // Called whenever an input may have changed.
    Shown update(const Inputs& inputs);

private:
    bool listed_ = false; // the list held the open library's photos once
};

} // namespace shrinkwell
