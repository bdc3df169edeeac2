/*
 * Decides from an asset's resource types whether its edit can travel with a compressed copy, reads
 * the edit's property list, and compares what the library stored with what was sent. The steps
 * meet in two types: adjustment turns property list bytes into an Adjustment, and verify compares
 * one from the original with the one inside Stored. The functions share no state and work on their
 * arguments alone. Unreadable input comes back as an absent value and a mismatch as a message, so
 * a caller has to look at the result.
 */
#include "library/PhotoEditTransfer.h"

#include "model/media/MediaKind.h"

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace shrinkwell::PhotoEditTransfer {

namespace {

bool has(const std::set<int>& types, int type) { return types.count(type) != 0; }

bool hasAny(const std::set<int>& types, std::initializer_list<int> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](int type) { return has(types, type); });
}

using PlistPointer = std::unique_ptr<void, decltype(&plist_free)>;

// A missing node or one of another type is absent, while an empty string node gives "". libplist
// lends the characters and the node keeps owning them, so they are copied here and must not be
// freed.
std::optional<std::string> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, length) : std::string();
}

std::optional<std::int64_t> integerValue(plist_t node) {
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UINT) {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // For example, -1 arrives as 2^64 - 1 and the cast turns it back into -1.
        return std::int64_t(value); // the reader keeps negative integers as their two's complement
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        // Casting a double outside the 64-bit range is undefined, so the limit sits just below
        // 2^63 (about 9.223e18). The test is written as a negated "inside" so that NaN, which
        // fails both comparisons, is rejected too. The cast below drops the fraction: 2.7 gives 2.
        if (!(value > -9.2e18 && value < 9.2e18)) return std::nullopt;
        return std::int64_t(value);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> dataValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_DATA) return std::nullopt;
    std::uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(node, &length);
    // A data node without bytes is present but empty, which payloadsMatch tells apart from a
    // missing one.
    if (!bytes) return std::vector<std::uint8_t>();
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

// Both payloads must be present: two empty ones match, two missing ones do not.
bool payloadsMatch(const Adjustment& original, const Adjustment& stored) {
    return original.payload && stored.payload && *original.payload == *stored.payload;
}

} // namespace

// The first check that applies decides, so their order matters. For a still that is not RAW and
// never was a Live Photo, types {1} give unedited, {1, 7} keep, {1, 5} bake and {1, 5, 7} carry.
Mode mode(const std::vector<Resource>& resources, bool isLive, bool liveTurnedOff, bool isRAW) {
    std::set<int> types;
    for (const auto& r : resources) types.insert(r.type);
    // Edit data (7), an edited photo (5) or an edited Live Photo video (10) is each enough to
    // count as edited.
    if (!hasAny(types, {7, 5, 10})) return Mode::unedited();
    if (!has(types, 5)) return Mode::keep("Edited photo \u2014 kept as is: the library has no edited picture for it yet.");
    if (!has(types, 7)) return Mode::bake("the library has no edit data for it");
    if (isRAW) return Mode::bake("the original is RAW");
    // One type outside carriedTypes rules out carrying: {1, 4, 5, 7} is baked because 4 is not in
    // the set.
    if (std::any_of(types.begin(), types.end(), [](int type) { return !has(carriedTypes, type); }))
        return Mode::bake("the library keeps extra files for this edit that cannot be copied");
    // A Live Photo, also one turned off, needs its original video (9) to travel whole. Returning
    // here keeps these assets away from the next check, which would bake them for having that
    // video.
    if (isLive || liveTurnedOff) return has(types, 9) ? Mode::carry() : Mode::bake("the library has no original video for it");
    if (hasAny(types, {9, 10, 11})) return Mode::bake("it was a Live Photo before the edit");
    return Mode::carry();
}

std::optional<Adjustment> adjustment(std::string_view bytes) {
    // plist_from_memory takes a 32-bit length, so a longer input would be cut short by the cast
    // below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &parsed);
    // Owns the whole tree on every return path. The nodes that item returns are borrowed from it,
    // so their values are copied into the result before it is freed.
    PlistPointer root(parsed, &plist_free);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    auto item = [&](const char* key) { return plist_dict_get_item(root.get(), key); };
    auto identifier = stringValue(item("adjustmentFormatIdentifier"));
    // Only the format identifier is required; a missing version becomes "" and the other fields
    // stay absent.
    if (!identifier) return std::nullopt;
    Adjustment result;
    result.formatIdentifier = *identifier;
    result.formatVersion = stringValue(item("adjustmentFormatVersion")).value_or("");
    result.editorBundleID = stringValue(item("adjustmentEditorBundleID"));
    result.baseVersion = integerValue(item("adjustmentBaseVersion"));
    result.payload = dataValue(item("adjustmentData"));
    return result;
}

// Parts of 4000 bytes compressed to 1000 and of 200 bytes sent unchanged give source 4200 and copy
// 1200.
Totals totals(const std::vector<Part>& parts) {
    Totals result;
    for (const auto& part : parts) {
        result.source += part.sourceBytes;
        result.copy += part.bytes;
    }
    return result;
}

std::optional<std::string> foreignEditorNote(const Adjustment& adjustment) {
    const std::string& identifier = adjustment.formatIdentifier;
    // rfind with position 0 tests for a prefix. The closing dot keeps out identifiers that merely
    // begin with the same letters.
    if (identifier.rfind("com.apple.", 0) == 0 || identifier == "ScreenshotServices") return std::nullopt;
    return "Edited in another app (" + adjustment.editorBundleID.value_or(identifier) +
           "): the copy keeps the edit and Revert to Original, but that app may not be able to continue its edit on the copy.";
}

// Collects the differences instead of stopping at the first, so one call can report several.
std::vector<std::string> verify(const std::vector<Part>& sent, const Adjustment& adjustment, int playback, const Stored& stored) {
    std::vector<std::string> messages;
    // Only a definite "no" counts; when the library did not say, the comparison with false fails
    // and nothing is reported.
    if (stored.hasAdjustments == false) messages.push_back("the library does not show the copy as edited");
    for (const auto& part : sent) {
        auto found = std::find_if(stored.resources.begin(), stored.resources.end(), [&](const Resource& r) { return r.type == part.type; });
        if (found == stored.resources.end()) {
            // Stored resources are looked up by type, and the first in the library's order is the
            // one compared. Sizes are skipped when unknown (-1) and for the edit data, whose
            // contents are compared below instead of its length.
            messages.push_back("the library did not keep the " + ResourceType::name(part.type));
        } else if (part.type != shrinkwell::ResourceType::adjustmentData && found->bytes != -1 && found->bytes != part.bytes) {
            messages.push_back("the library stored a " + std::to_string(found->bytes) + "-byte " + ResourceType::name(part.type) +
                               " instead of the " + std::to_string(part.bytes) + "-byte one");
        }
    }
    // The edit data yields at most one message: unreadable, then another format or version, then
    // other contents.
    if (!stored.adjustment) {
        messages.push_back("the edit data could not be read back");
    } else if (stored.adjustment->formatIdentifier != adjustment.formatIdentifier ||
               stored.adjustment->formatVersion != adjustment.formatVersion) {
        messages.push_back("the edit data is " + stored.adjustment->formatIdentifier + " " + stored.adjustment->formatVersion +
                           " instead of " + adjustment.formatIdentifier + " " + adjustment.formatVersion);
    } else if (!payloadsMatch(adjustment, *stored.adjustment) || stored.adjustment->baseVersion != adjustment.baseVersion ||
               stored.adjustment->editorBundleID != adjustment.editorBundleID) {
        messages.push_back("the edit data differs from the original's");
    }
    if (stored.playback != playback) messages.push_back("the library plays the copy differently from the original");
    return messages;
}

// A type without a word still gets a usable name: 42 gives "resource 42".
std::string ResourceType::name(int type) {
    using namespace photos::ResourceType;
    switch (type) {
    case photo: return "original photo";
    case alternatePhoto: return "RAW file";
    case fullSizePhoto: return "edited photo";
    case adjustmentData: return "edit data";
    case adjustmentBasePhoto: return "previous edit";
    case pairedVideo: return "Live Photo video";
    case fullSizePairedVideo: return "edited Live Photo video";
    case adjustmentBasePairedVideo: return "previous edit of the video";
    case cameraAdjustmentData: return "camera edit data";
    case extraAdjustmentData: return "extra edit data";
    default: return "resource " + std::to_string(type);
    }
}

} // namespace shrinkwell::PhotoEditTransfer
