#include "photo/PhotoEncoderError.h"

#include "photo/PhotoEncoder.h"

namespace shrinkwell {

PhotoEncoderError PhotoEncoderError::unreadable(const std::string& fileName) {
    return {Kind::unreadable, fileName, {}, "Could not read " + fileName + " as an image"};
}

PhotoEncoderError PhotoEncoderError::multipleImages(std::int64_t count) {
    return {Kind::multipleImages, std::to_string(count), {},
            "Animated image (" + std::to_string(count) + " frames) — kept as is, so that Photos keeps playing it"};
}

PhotoEncoderError PhotoEncoderError::auxiliaryNotWritten(const std::string& auxiliaryType) {
    return {Kind::auxiliaryNotWritten, auxiliaryType, {},
            PhotoEncoder::describeAuxiliary(auxiliaryType) + " could not be carried over — the photo is kept as is"};
}

PhotoEncoderError PhotoEncoderError::renderingMismatch(const std::string& size, const std::string& expected) {
    return {Kind::renderingMismatch, size, expected, "Photos rendered the photo at " + size + " instead of " + expected};
}

PhotoEncoderError PhotoEncoderError::cannotCreateDestination() {
    return {Kind::cannotCreateDestination, {}, {}, "The system could not create a HEIC file"};
}

PhotoEncoderError PhotoEncoderError::finalizeFailed() {
    return {Kind::finalizeFailed, {}, {}, "The system could not finish writing the HEIC file"};
}

} // namespace shrinkwell
