#pragma once
// A library video as the lists show it: its facts, its metadata and what compressing it may change.
#include "model/media/ProbeResult.h"
#include "runtime/Hashing.h"
#include "runtime/Dates.h"
#include "runtime/JsonFwd.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// What compressing a video may change. `dolbyVision` means the layer is lost, `dolbyVisionKept`
// that it is carried over; both carry a profile code (84 for 8.4, see profileCode).
struct MediaRisk {
    enum class Kind { slomo, cinematic, dolbyVision, dolbyVisionKept, hdr, timelapse };

    Kind kind = Kind::slomo;
    int profile = 0; // only for the two Dolby Vision kinds

    static MediaRisk slomo() { return {Kind::slomo}; }
    static MediaRisk cinematic() { return {Kind::cinematic}; }
    static MediaRisk dolbyVision(int profile) { return {Kind::dolbyVision, profile}; }
    static MediaRisk dolbyVisionKept(int profile) { return {Kind::dolbyVisionKept, profile}; }
    static MediaRisk hdr() { return {Kind::hdr}; }
    static MediaRisk timelapse() { return {Kind::timelapse}; }

    // One integer for a Dolby Vision configuration: profile 8 with a compatibility id is 80 plus
    // the id, profile 8 without one is 8, any other profile is its number.
    static int profileCode(int profile, std::optional<int> compatibilityID);
    // 84 -> "8.4", 5 -> "5".
    static std::string profileText(int code);

    // The short label, also the identity: "Slo-mo", "Dolby Vision 8.4", ...
    std::string id() const;
    // Whether the application's tool folder ships its tools, our MP4Box among them.
    enum class ShippedTools { present, absent };
    // The sentence shown with the risk. Without shipped tools the Cinematic sentence adds a hint
    // to install MP4Box.
    std::string consequence(ShippedTools tools) const;

    bool operator==(const MediaRisk&) const = default;
};

// The date, place and camera tags ExifTool reports for a video; empty when missing.
struct MediaMetadata {
    std::string keysCreationDate;
    std::string quickTimeCreateDate;
    std::string quickTimeModifyDate;
    std::string exifDateTimeOriginal;
    std::string xmpDateCreated;
    std::string gpsCoordinates;
    std::string gpsLatitude;
    std::string gpsLongitude;
    std::string make;
    std::string model;
    std::string lensModel;
    std::string focalLengthIn35mm;
    std::string descriptionTag;
    std::string contentIdentifier; // pairs a Live Photo's video with its still
    // Matroska and WebM keep their capture date ("2024:05:06 10:00:00Z", UTC) and title in their
    // own tags; a QuickTime copy carries them as its movie and Keys dates and its Keys title.
    std::string matroskaDateTimeOriginal;
    std::string matroskaTitle;
    std::string keysTitle;

    // A capture date (the modification date does not count).
    bool hasDate() const;
    bool hasGPS() const;

    bool operator==(const MediaMetadata&) const = default;
};

// Which Photos videos the scan lists at all.
enum class SourceResolution { aboveFullHD, fullHDOrLess, excluded };
SourceResolution classifySourceResolution(int width, int height, int minLongestSide);

// One video of the photo library as the scan found it.
struct VideoCandidate {
    std::string id; // the asset's local identifier
    std::string filename;
    int pixelWidth = 0;
    int pixelHeight = 0;
    Seconds duration{0};
    std::int64_t sizeBytes = 0; // the file shown (the edit's rendering, when edited)
    // The original files beside the one shown (an edited clip's camera original); absent when none.
    std::optional<std::int64_t> originalCompanionBytes;
    // The other files of an edit (its data, and what the library keeps with it): part of what the
    // clip takes, though no road archives them; absent when none.
    std::optional<std::int64_t> editBytes;
    std::optional<TimePoint> creationDate;
    std::optional<TimePoint> modificationDate;
    bool isSlomo = false;
    bool isTimelapse = false;
    bool isCinematic = false;
    std::optional<ProbeResult> probe;
    std::optional<bool> isEdited;
    std::optional<bool> isSpatial;
    std::optional<bool> photosHDR; // the library's own HDR mark
    std::optional<double> headerFrameRate;
    std::optional<bool> headerHDR;
    std::optional<bool> headerChecked;
    std::optional<double> expectedFrameRate; // guessed by FrameRateShare

    // Cinematic, Slo-mo, Dolby Vision (kept or lost), HDR, Time-lapse, in that order.
    std::vector<MediaRisk> risks() const;

    bool operator==(const VideoCandidate&) const = default;
};

// Dates are ISO 8601 text, the form of the scan cache that stores candidates.
void to_json(Json& j, const VideoCandidate& candidate);
void from_json(const Json& j, VideoCandidate& candidate);

// A frame-rate guess for candidates whose rate is not known yet, from similar candidates whose rate
// is: same size class, HDR or not, and bitrate within a 50 percent step.
struct FrameRateShare {
    struct Key {
        int longSide = 0; // 1, 2 or 4
        bool hdr = false;
        int rateStep = 0;
        auto operator<=>(const Key&) const = default;
    };
    struct Group {
        int count = 0;
        double sum = 0;
        bool operator==(const Group&) const = default;
    };

    std::map<Key, Group> groups;

    explicit FrameRateShare(const std::vector<VideoCandidate>& candidates);
    // The candidate's key, or none when it takes no part (no size, no duration, or under 0.1 Mbit/s).
    static std::optional<Key> key(const VideoCandidate& candidate);
    // The same list with `expectedFrameRate` set where a group of at least 5 known rates exists.
    static std::vector<VideoCandidate> filled(std::vector<VideoCandidate> candidates);
};

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::MediaRisk> {
    std::size_t operator()(const shrinkwell::MediaRisk& r) const { return shrinkwell::hashFields(r.kind, r.profile); }
};

template <>
struct std::hash<shrinkwell::MediaMetadata> {
    std::size_t operator()(const shrinkwell::MediaMetadata& m) const {
        return shrinkwell::hashFields(m.keysCreationDate, m.quickTimeCreateDate, m.quickTimeModifyDate,
                                      m.exifDateTimeOriginal, m.xmpDateCreated, m.gpsCoordinates, m.gpsLatitude,
                                      m.gpsLongitude, m.make, m.model, m.lensModel, m.focalLengthIn35mm,
                                      m.descriptionTag, m.contentIdentifier, m.matroskaDateTimeOriginal,
                                      m.matroskaTitle, m.keysTitle);
    }
};

template <>
struct std::hash<shrinkwell::VideoCandidate> {
    std::size_t operator()(const shrinkwell::VideoCandidate& c) const {
        return shrinkwell::hashFields(c.id, c.filename, c.pixelWidth, c.pixelHeight, c.duration, c.sizeBytes,
                                      c.originalCompanionBytes, c.editBytes,
                                      c.creationDate, c.modificationDate, c.isSlomo, c.isTimelapse, c.isCinematic,
                                      c.probe, c.isEdited, c.isSpatial, c.photosHDR, c.headerFrameRate, c.headerHDR,
                                      c.headerChecked, c.expectedFrameRate);
    }
};
