#pragma once
// What a finished job shows: its quality label and the files it left.
#include "model/settings/EncodingOptions.h"

#include <optional>
#include <string>
#include <variant>

namespace shrinkwell {

// The quality label a job shows: level 0 (smallest) to 2 (highest), none for a custom setting.
struct JobQuality {
    std::optional<int> level;
    std::string title;
    bool operator==(const JobQuality&) const = default;
};

// The quality level a video profile stands for: the measured level, else the hardware level, else
// the level of the x265 preset it matches (none when it matches no preset).
std::optional<QualityLevel> videoQualityLevel(const EncodingProfile& profile);

// The reason a finished job's copy is gone: `path` is the job's output path, if it had one.
struct JobResultMissing {
    std::optional<std::string> path;
    bool hadPhotosCopy = false;
    bool operator==(const JobResultMissing&) const = default;
};

// Where a finished job's compressed copy is now.
struct JobResultCopy {
    struct File {
        std::string path;
        bool operator==(const File&) const = default;
    };
    struct Photos {
        std::string identifier;
        bool operator==(const Photos&) const = default;
    };
    // Why there is no copy to show.
    struct Unavailable {
        using Missing = JobResultMissing;
        struct Replaced {
            std::string path;
            bool operator==(const Replaced&) const = default;
        };
        struct NotCompleted {
            bool operator==(const NotCompleted&) const = default;
        };
        std::variant<Missing, Replaced, NotCompleted> reason;

        // The sentence shown to the user.
        std::string explanation() const;
        bool operator==(const Unavailable&) const = default;
    };

    std::variant<File, Photos, Unavailable> value;

    bool operator==(const JobResultCopy&) const = default;
};

namespace JobResultFiles {
// True only for an existing regular file: a link, even to one, does not count as the copy. Any
// error gives false.
bool isRegularFile(const std::string& path);
} // namespace JobResultFiles

} // namespace shrinkwell
