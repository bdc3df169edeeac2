/*
 * Builds each kind of encoder error through its own factory, pairing the sentence for the user
 * with a machine-readable payload. The constructor is private, so callers go through these
 * factories. Equality compares kind and payload but not the sentence, so what must tell two errors
 * apart has to be in the payload.
 */
#include "photo/PhotoEncoderError.h"

#include "photo/PhotoEncoder.h"

#include <cctype>

namespace shrinkwell {

namespace {

// How an auxiliary image is named after "the": "depth map", "HDR gain map", and a kind outside the
// catalogue by its identifier.
std::string auxiliaryInSentence(const std::string& type) {
    // "Skin matte" becomes "skin matte" because its second letter is lowercase. "Ultra HDR gain
    // map" would pass that test too, hence the prefix check.
    std::string name = PhotoEncoder::describeAuxiliary(type);
    // A type outside the catalogue comes back unchanged, so equality here means it has no readable
    // name.
    if (name == type) return "auxiliary image \u201C" + type + "\u201D";
    // "Depth map" reads "the depth map"; "HDR" and the name "Ultra HDR" keep their capitals.
    if (name.size() > 1 && std::islower(static_cast<unsigned char>(name[1])) && !name.starts_with("Ultra HDR"))
        name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

} // namespace

PhotoEncoderError PhotoEncoderError::unreadable(const std::string& fileName) {
    return {Kind::unreadable, fileName, {}, "Could not read " + fileName + " as an image"};
}

PhotoEncoderError PhotoEncoderError::multipleImages(std::int64_t count) {
    return {Kind::multipleImages, std::to_string(count), {},
            "Animated image (" + std::to_string(count) + " frames) — kept as is, so that the library keeps playing it"};
}

// The payload keeps the raw identifier, while the sentence gets the readable name.
PhotoEncoderError PhotoEncoderError::auxiliaryNotWritten(const std::string& auxiliaryType) {
    return {Kind::auxiliaryNotWritten, auxiliaryType, {},
            "The " + auxiliaryInSentence(auxiliaryType) + " cannot be carried into a smaller copy, so the photo is kept as it is."};
}

PhotoEncoderError PhotoEncoderError::renderingMismatch(const std::string& size, const std::string& expected) {
    return {Kind::renderingMismatch, size, expected, "The library rendered the photo at " + size + " instead of " + expected};
}

PhotoEncoderError PhotoEncoderError::cannotCreateDestination() {
    return {Kind::cannotCreateDestination, {}, {}, "The system could not create a HEIC file"};
}

PhotoEncoderError PhotoEncoderError::motionPhoto() {
    return {Kind::motionPhoto, {}, {},
            "Motion photo \u2014 kept as is: its video is stored in the same file, and a smaller copy of the picture "
            "would lose it."};
}

// With an empty payload, two of these compare equal whatever their sentences say.
PhotoEncoderError PhotoEncoderError::tooLarge(const std::string& sentence) { return {Kind::tooLarge, {}, {}, sentence}; }

PhotoEncoderError PhotoEncoderError::finalizeFailed(const std::string& reason) {
    const std::string text = "The system could not finish writing the HEIC file";
    // Without a reason the sentence has no colon or final period.
    if (reason.empty()) return {Kind::finalizeFailed, {}, {}, text};
    return {Kind::finalizeFailed, reason, {}, text + ": " + reason + "."};
}

} // namespace shrinkwell
