/*
 * Settles three things shown for a finished job: the quality level its video profile stands for,
 * the sentence that explains an absent copy, and whether a path holds a plain file.
 */
#include "model/jobs/JobResult.h"

#include "runtime/Utf8.h"

#include <filesystem>

namespace shrinkwell {

std::optional<QualityLevel> videoQualityLevel(const EncodingProfile& profile) {
    auto concrete = [](QualityLevel q) {
        return q == QualityLevel::automatic ? QualityLevel::standard : q;
    };
    // A measured level outranks the settings. Both this path and the hardware one turn `automatic`
    // into `standard`, so neither hands `automatic` to the caller.
    if (auto measured = profile.measuredQuality()) return concrete(*measured);
    if (profile.encoder == Encoder::hardware) return concrete(profile.qualityLevel);
    if (profile.qualityPreset() == QualityPreset::custom) return std::nullopt;
    return crfLevel(profile.sdrCRF);
}

std::string JobResultCopy::Unavailable::explanation() const {
    if (auto* missing = std::get_if<Missing>(&reason)) {
        std::string text = missing->path ? quotedName(*missing->path) + " is no longer in the Compressed folder"
                                         : std::string("The compressed file is no longer on disk");
        return text + (missing->hadPhotosCopy ? ", and its copy was deleted from the library."
                                              : ". It was moved, renamed or deleted.");
    }
    if (auto* replaced = std::get_if<Replaced>(&reason))
        return quotedName(replaced->path) +
               " was replaced by a later run of the same original, so this job\u2019s copy no longer exists.";
    return "This job has no compressed copy yet.";
}

bool JobResultFiles::isRegularFile(const std::string& path) {
    // symlink_status looks at the link itself, where status would follow it to its target. The
    // error_code overload reports failure through `ec` instead of throwing.
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular && !ec;
}

} // namespace shrinkwell
