#pragma once
// Whether a compressed copy goes into the library and what the new asset must carry (the original's
// name, date, place, Favorite and hidden states, rating, time zone and albums), and the comparison
// of what the library stored with that plan. Pure values and functions: nothing here touches the
// library.
#include "platform/photos/Asset.h"
#include "runtime/Dates.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell::PhotosImport {

using Location = photos::Location;

// An album that holds the original.
struct Album {
    enum class Kind { regular, shared, smart, other };

    std::string identifier;
    std::string title; // "Untitled" when the album has none
    Kind kind = Kind::regular;
    bool canAddContent = false;

    // The kind of an album of the given collection subtype.
    static Kind kindOf(int subtype);
    bool operator==(const Album&) const = default;
};

// The facts of the original that an import cares about.
struct Source {
    std::string filename; // of the main resource; empty when there is none
    std::optional<TimePoint> creationDate;
    std::optional<Location> location;
    bool isFavorite = false;
    bool isHidden = false;
    Seconds duration{0}; // 0 for photos
    std::uint64_t mediaSubtypes = 0;
    std::vector<Album> albums; // in the library's order
    bool isPhoto = false;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::int64_t rating = 0;
    std::optional<std::int64_t> timeZoneOffset; // seconds east of UTC

    bool operator==(const Source&) const = default;
};

// What the import sets on the new asset.
struct Plan {
    std::string originalFilename;
    std::optional<TimePoint> creationDate;
    std::optional<Location> location;
    bool isFavorite = false;
    bool isHidden = false;
    std::vector<Album> albums;
    std::vector<std::string> notCopied; // one sentence per album or property the copy will not get
    std::int64_t rating = 0;
    std::optional<std::int64_t> timeZoneOffset;

    bool operator==(const Plan&) const = default;
};

// An import that does not happen: the reason for the user and the copy already in the library.
struct Skip {
    std::string reason;
    std::optional<std::string> existingIdentifier;
    bool operator==(const Skip&) const = default;
};

// An import is skipped, or carried out with a plan.
using Decision = std::variant<Skip, Plan>;

// What the library stored for an imported copy.
struct Imported {
    Seconds duration{0};
    std::optional<TimePoint> creationDate;
    std::optional<Location> location;
    bool isFavorite = false;
    bool isHidden = false;
    std::uint64_t mediaSubtypes = 0;
    std::set<std::string> albumIdentifiers;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::int64_t rating = 0;
    // Absent without a paired-video resource; -1 when its size is not known.
    std::optional<std::int64_t> pairedVideoBytes;
    std::optional<std::int64_t> timeZoneOffset;

    bool operator==(const Imported&) const = default;
};

// What the journal says about an earlier import of the same original.
struct PreviousImport {
    std::string identifier;
    bool isInLibrary = false;
};

// `copyAlbums`: copy albums and Favorite (the job's choice).
Decision decide(const Source& source, bool copyAlbums, const std::optional<PreviousImport>& previous);
// The original's stem with the copy's extension ("IMG_1.JPG", "HEIC" -> "IMG_1.HEIC").
std::string copyFilename(const std::string& original, const std::string& copyExtension);
// A Live pair keeps its original name while the format family stays the same.
std::string livePhotoAwareFilename(const std::string& original, const std::string& copyExtension, bool isLivePair);
// "UTC+5:30", "UTC−5" (with the Unicode minus sign).
std::string describeOffset(std::int64_t secondsEast);
// "Live Photo, high frame rate"; unnamed bits as one hexadecimal number.
std::string describeSubtypes(std::uint64_t subtypes);

// One sentence per difference between the plan (and the original) and what the library stored;
// empty when everything was kept.
std::vector<std::string> verify(const Plan& plan, const Source& source, const Imported& imported, Seconds durationTolerance);
// A sentence when the Live Photo video was dropped or stored at another size.
std::optional<std::string> pairedVideoIssue(std::int64_t sent, std::optional<std::int64_t> stored);

} // namespace shrinkwell::PhotosImport
