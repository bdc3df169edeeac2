#pragma once
// The one error of the Live Photo steps; what() is the sentence the user sees.
#include "runtime/Error.h"

#include <string>

namespace shrinkwell {

class LivePhotoError : public Error {
public:
    enum class Kind { cannotWrite, failed, photoNotMarked, photoUnreadable, noVideoTrack, dolbyVision };

    // "Could not set up the video encoder: <detail>"
    static LivePhotoError cannotWrite(std::string detail);
    // "Could not compress the Live Photo video: <detail>"
    static LivePhotoError failed(std::string detail);
    // "Could not prepare the Live Photo still: <detail>"
    static LivePhotoError photoNotMarked(std::string detail);
    // "Could not prepare the Live Photo still: the photo could not be read"; the still itself is damaged.
    static LivePhotoError photoUnreadable();
    // "The Live Photo has no video"
    static LivePhotoError noVideoTrack();
    // "Live Photo with Dolby Vision video — kept as is"; the job records it as skipped.
    static LivePhotoError dolbyVision();

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    bool operator==(const LivePhotoError& other) const { return kind_ == other.kind_ && detail_ == other.detail_; }

private:
    LivePhotoError(Kind kind, std::string detail, const std::string& text)
        : Error(text), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

} // namespace shrinkwell
