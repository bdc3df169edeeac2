#pragma once
// Carrying an edit made in the library over to a compressed copy: which resources travel with the
// copy, whether an asset's edit can travel at all, the edit's property list, and the check of what
// the library kept after the import. Pure: nothing here touches the library or the file system.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::PhotoEditTransfer {

// One resource of an asset as the library lists it.
struct Resource {
    int type = 0;
    std::int64_t bytes = -1; // -1: the library does not tell

    bool operator==(const Resource&) const = default;
};

// The contents of an edit's property list (resource type 7).
struct Adjustment {
    std::string formatIdentifier;
    std::string formatVersion; // empty when the list has none
    std::optional<std::string> editorBundleID;
    std::optional<std::int64_t> baseVersion;
    std::optional<std::vector<std::uint8_t>> payload;

    bool operator==(const Adjustment&) const = default;
};

// What the library stored for an imported copy, read back after the import.
struct Stored {
    std::optional<bool> hasAdjustments; // absent: the library did not say
    std::vector<Resource> resources;    // in the library's order
    std::optional<Adjustment> adjustment;
    int playback = 0; // the copy's playback style

    bool operator==(const Stored&) const = default;
};

// One resource sent with the copy.
struct Part {
    int type = 0; // the type it is added under
    std::filesystem::path path;
    std::string filename; // the name the library records for it
    std::int64_t sourceBytes = 0;
    std::int64_t bytes = 0; // smaller than sourceBytes when the job compressed it

    bool operator==(const Part&) const = default;
};

// How an asset's edit can be carried.
struct Mode {
    enum class Kind {
        unedited, // nothing to carry: an ordinary photo
        carry,    // the edit travels whole
        bake,     // only the edited version can be compressed; `text` is the reason, a short clause
        keep,     // the item stays as it is; `text` is the sentence to report
    };
    Kind kind = Kind::unedited;
    std::string text;

    static Mode unedited() { return {Kind::unedited, {}}; }
    static Mode carry() { return {Kind::carry, {}}; }
    static Mode bake(std::string reason) { return {Kind::bake, std::move(reason)}; }
    static Mode keep(std::string message) { return {Kind::keep, std::move(message)}; }
    bool operator==(const Mode&) const = default;
};

struct Totals {
    std::int64_t source = 0;
    std::int64_t copy = 0;
    bool operator==(const Totals&) const = default;
};

// The photo, the full-size photo, the edit data, the base photo, the Live Photo video with its
// rendering and base version, and the two further edit-data types.
inline const std::set<int> carriedTypes{1, 5, 7, 8, 9, 10, 11, 16, 110};

// `liveTurnedOff`: not a Live Photo, yet still holding its paired video (type 9).
Mode mode(const std::vector<Resource>& resources, bool isLive, bool liveTurnedOff, bool isRAW);
// An XML or binary property list; absent when it cannot be read or lacks the format identifier.
std::optional<Adjustment> adjustment(std::string_view plist);
Totals totals(const std::vector<Part>& parts);
// A warning when the edit was made by another application than the library's own editors.
std::optional<std::string> foreignEditorNote(const Adjustment& adjustment);
// One message per way the stored copy differs from what was sent; empty when it kept the edit.
std::vector<std::string> verify(const std::vector<Part>& sent, const Adjustment& adjustment, int playback, const Stored& stored);

namespace ResourceType {
// The word for a resource type in messages ("edited photo").
std::string name(int type);
} // namespace ResourceType

} // namespace shrinkwell::PhotoEditTransfer
