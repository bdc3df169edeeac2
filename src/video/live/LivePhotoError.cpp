/*
 * Each factory fixes a kind, its detail and the finished user sentence together; equality looks at
 * kind and detail alone, so the three errors without a detail compare equal by kind.
 */
#include "video/live/LivePhotoError.h"

namespace shrinkwell {

LivePhotoError LivePhotoError::cannotWrite(std::string detail) {
    // Built before the return because the braced list moves detail out first; joining the strings
    // there would read a moved-from string.
    std::string text = "Could not set up the video encoder: " + detail;
    return {Kind::cannotWrite, std::move(detail), text};
}

LivePhotoError LivePhotoError::failed(std::string detail) {
    std::string text = "Could not compress the Live Photo video: " + detail;
    return {Kind::failed, std::move(detail), text};
}

LivePhotoError LivePhotoError::photoNotMarked(std::string detail) {
    std::string text = "Could not prepare the Live Photo still: " + detail;
    return {Kind::photoNotMarked, std::move(detail), text};
}

LivePhotoError LivePhotoError::photoUnreadable() {
    return {Kind::photoUnreadable, {}, "Could not prepare the Live Photo still: the photo could not be read"};
}

LivePhotoError LivePhotoError::noVideoTrack() { return {Kind::noVideoTrack, {}, "The Live Photo has no video"}; }

LivePhotoError LivePhotoError::dolbyVision() {
    return {Kind::dolbyVision, {}, "Live Photo with Dolby Vision video — kept as is"};
}

} // namespace shrinkwell
