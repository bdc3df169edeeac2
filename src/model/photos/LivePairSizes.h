#pragma once
// The before and after sizes of each file of a compressed Live Photo or edited photo.
#include "runtime/RawEnum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

enum class LivePartKind { photo, video, edit };
SHRINKWELL_RAW_ENUM(LivePartKind, {LivePartKind::photo, "photo"}, {LivePartKind::video, "video"},
                    {LivePartKind::edit, "edit"})

struct LivePairSizes {
    struct Part {
        using Kind = LivePartKind;
        Kind kind = Kind::photo;
        std::string name;
        bool isEdited = false; // the file is the full-size rendering of an edit
        std::optional<std::int64_t> before;
        std::optional<std::int64_t> after;

        bool isMeasured() const { return before && after; }
        bool operator==(const Part&) const = default;
    };

    struct Sum {
        std::int64_t before = 0;
        std::int64_t after = 0;
        bool isComplete = true;
        int measuredParts = 0;
        bool operator==(const Sum&) const = default;
    };

    // A library resource as the job handled it; sizes of 0 or less mean not measured.
    struct Resource {
        int type = 0;
        std::string name;
        std::int64_t before = 0;
        std::int64_t after = 0;
    };

    std::vector<Part> parts;

    static LivePairSizes resources(const std::vector<Resource>& resources);

    Sum total() const;
    // The kinds present, always in the order photo, video, edit.
    std::vector<LivePartKind> kinds() const;
    // "Video and edit data size not measured", or nothing when every part is measured.
    std::optional<std::string> missing() const;
    // "Photo + Video", "Photo only", "Video only" or "Not measured".
    std::string measuredTitle() const;

    bool operator==(const LivePairSizes&) const = default;
};
void to_json(Json& j, const LivePairSizes::Part& part);
void from_json(const Json& j, LivePairSizes::Part& part);
void to_json(Json& j, const LivePairSizes& sizes);
void from_json(const Json& j, LivePairSizes& sizes);

namespace Format {
// "—" below 1, "1 byte", "999 bytes", then the shared byte-count text.
std::string sizeDifference(std::int64_t bytes);
// "4 MB → 1 MB · −75%", "— → 500 KB · +500 KB", "1 MB → 1 MB · same".
std::string sizeChange(std::int64_t before, std::int64_t after);
} // namespace Format

} // namespace shrinkwell
