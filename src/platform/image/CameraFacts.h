#pragma once
// The camera facts of a photo file as its metadata stores them: make, model, lens, exposure, ISO
// and the name of its colour profile. Only metadata is read, never pixels.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct CameraFacts {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> lensModel;
    std::optional<double> focalLength;       // millimetres
    std::optional<double> focalLengthIn35mm; // millimetres
    std::optional<double> fNumber;
    std::optional<double> exposureTime; // seconds
    std::vector<double> isoSpeeds;
    std::optional<std::string> profileName; // the embedded ICC profile's description

    bool operator==(const CameraFacts&) const = default;

    // Through exiv2 (JPEG, HEIC, TIFF, DNG and the RAW formats it knows); nothing when the file
    // cannot be opened or read as an image.
    static std::optional<CameraFacts> read(const std::filesystem::path& file);
};

} // namespace shrinkwell
