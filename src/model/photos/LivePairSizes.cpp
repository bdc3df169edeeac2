/*
 * Turns the resources of a Live Photo or edited photo into parts with optional sizes, then derives
 * totals, a title and a note on what was not measured. Sizes of 0 or less become empty on the way
 * in, and the later steps rest on Part::isMeasured, which needs both sizes. The JSON functions
 * store and reload the parts, while the Format functions put byte counts into words.
 */
#include "model/photos/LivePairSizes.h"

#include "model/media/Format.h"
#include "model/media/MediaKind.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <limits>

namespace shrinkwell {

namespace {
const char* displayWord(LivePartKind kind) {
    switch (kind) {
    case LivePartKind::photo: return "photo";
    case LivePartKind::video: return "video";
    case LivePartKind::edit: return "edit data";
    }
    return "";
}

LivePartKind kindOfResource(int type) {
    switch (type) {
    case ResourceType::photo:
    case ResourceType::fullSizePhoto:
    case ResourceType::adjustmentBasePhoto: return LivePartKind::photo;
    case ResourceType::pairedVideo:
    case ResourceType::fullSizePairedVideo:
    case ResourceType::adjustmentBasePairedVideo: return LivePartKind::video;
    // Any type not listed above counts as edit data, so a new photo or video type must be added
    // there to be sorted correctly.
    default: return LivePartKind::edit;
    }
}

// Keeps an unknown size apart from a real one, so that a 0 cannot enter the totals as if the file
// had shrunk to nothing.
std::optional<std::int64_t> measured(std::int64_t bytes) {
    if (bytes > 0) return bytes;
    return std::nullopt;
}
} // namespace

LivePairSizes LivePairSizes::resources(const std::vector<Resource>& resources) {
    LivePairSizes sizes;
    sizes.parts.reserve(resources.size());
    for (const auto& r : resources) {
        // The adjustment base types share a kind with the renderings but are not marked as edited.
        const bool edited = r.type == ResourceType::fullSizePhoto || r.type == ResourceType::fullSizePairedVideo;
        sizes.parts.push_back({kindOfResource(r.type), r.name, edited, measured(r.before), measured(r.after)});
    }
    return sizes;
}

LivePairSizes::Sum LivePairSizes::total() const {
    Sum sum;
    for (const auto& part : parts) {
        // A part with only one of its sizes is left out of both sums, so before and after cover
        // the same files: 100 to 40 plus 50 to unknown gives 100 to 40, incomplete, with one
        // measured part.
        if (!part.isMeasured()) {
            sum.isComplete = false;
            continue;
        }
        sum.before += *part.before;
        sum.after += *part.after;
        ++sum.measuredParts;
    }
    return sum;
}

std::vector<LivePartKind> LivePairSizes::kinds() const {
    std::vector<LivePartKind> out;
    // Going through the enum's cases rather than the parts fixes the order and lists a kind once,
    // however many parts share it.
    for (LivePartKind kind : allCases<LivePartKind>())
        if (std::any_of(parts.begin(), parts.end(), [kind](const Part& p) { return p.kind == kind; }))
            out.push_back(kind);
    return out;
}

std::optional<std::string> LivePairSizes::missing() const {
    std::string joined;
    for (LivePartKind kind : kinds()) {
        // One unmeasured part is enough to name its kind, even when other parts of that kind have
        // both sizes.
        const bool unmeasured = std::any_of(parts.begin(), parts.end(),
                                            [kind](const Part& p) { return p.kind == kind && !p.isMeasured(); });
        if (!unmeasured) continue;
        if (!joined.empty()) joined += " and ";
        joined += displayWord(kind);
    }
    if (joined.empty()) return std::nullopt;
    joined[0] = char(joined[0] - 'a' + 'A'); // every display word starts with a lower-case ASCII letter
    return joined + " size not measured";
}

std::string LivePairSizes::measuredTitle() const {
    if (std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.isMeasured(); }))
        return "Photo + Video";
    std::vector<LivePartKind> complete;
    for (LivePartKind kind : kinds()) {
        if (kind == LivePartKind::edit) continue;
        // Parts of other kinds pass the test, so this asks whether all files of this one kind are
        // measured. With a measured photo and two videos, one of them unmeasured, only the photo
        // kind is complete and the title is "Photo only".
        if (std::all_of(parts.begin(), parts.end(), [kind](const Part& p) { return p.kind != kind || p.isMeasured(); }))
            complete.push_back(kind);
    }
    if (complete == std::vector{LivePartKind::photo}) return "Photo only";
    if (complete == std::vector{LivePartKind::video}) return "Video only";
    return "Not measured";
}

void to_json(Json& j, const LivePairSizes::Part& part) {
    j = Json::object();
    j["kind"] = part.kind;
    j["name"] = part.name;
    j["isEdited"] = part.isEdited;
    json::putOptional(j, "before", part.before);
    json::putOptional(j, "after", part.after);
}

void from_json(const Json& j, LivePairSizes::Part& part) {
    json::requireObject(j, "part size");
    part.kind = json::required<LivePartKind>(j, "kind");
    part.name = json::required<std::string>(j, "name");
    part.isEdited = json::required<bool>(j, "isEdited");
    part.before = json::optional<std::int64_t>(j, "before");
    part.after = json::optional<std::int64_t>(j, "after");
}

void to_json(Json& j, const LivePairSizes& sizes) {
    j = Json::object();
    j["parts"] = Json::array();
    for (const auto& part : sizes.parts) j["parts"].push_back(part);
}

void from_json(const Json& j, LivePairSizes& sizes) {
    json::requireObject(j, "part sizes");
    auto it = j.find("parts");
    if (it == j.end() || !it->is_array())
        throw JsonFormatError("The required field \u201Cparts\u201D is missing or is not a list.");
    // The old parts are dropped only once the list is known to exist. If reading an element
    // throws, the parts read before it stay in place.
    sizes.parts.clear();
    for (const auto& part : *it) sizes.parts.push_back(part.get<LivePairSizes::Part>());
}

namespace Format {

std::string sizeDifference(std::int64_t count) {
    if (count < 1) return "\u2014";
    if (count == 1) return "1 byte";
    if (count < 1000) return std::to_string(count) + " bytes";
    return byteCount(count);
}

std::string sizeChange(std::int64_t before, std::int64_t after) {
    std::string text = bytes(before) + " \u2192 " + bytes(after);
    if (after < before) {
        // Since after is the smaller one here, a before of 0 would mean a negative after; the
        // check avoids dividing by it. From 4,000,000 to 1,000,000 the saving is 1 - 0.25 = 0.75.
        const double saving = before < 1 ? 0.0 : std::max(0.0, 1.0 - double(after) / double(before));
        text += " \u00B7 \u2212" + percentText(saving);
    } else if (after > before) {
        std::int64_t growth;
        // With a negative before the difference can exceed 64 bits. Signed overflow is undefined
        // behaviour, so the growth is capped at the largest value instead.
        if (__builtin_sub_overflow(after, before, &growth)) growth = std::numeric_limits<std::int64_t>::max();
        text += " \u00B7 +" + sizeDifference(growth);
    } else {
        text += " \u00B7 same";
    }
    return text;
}

} // namespace Format
} // namespace shrinkwell
