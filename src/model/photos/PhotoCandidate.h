#pragma once
// A still photo of the library on its way through the system: the cheap scan record, the full
// candidate behind every photo row, and the rules that read it (listing, eligibility, tags).
#include "model/media/MediaKind.h"
#include "model/photos/PhotoFormat.h"
#include "runtime/Dates.h"
#include "runtime/RawEnum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// What a library scan knows of a photo before any of its resources are read.
struct PhotoStub {
    std::string id;
    std::string uniformTypeIdentifier; // empty when the library gives none
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    std::uint64_t mediaSubtypes = 0;
    bool hasAdjustments = false;
    std::optional<TimePoint> creationDate;
    std::optional<TimePoint> modificationDate;
    std::string filename; // empty from a scan: the name is known only once the resources are read
    std::optional<bool> hasGainMap;

    bool isLive() const { return (mediaSubtypes & PhotoSubtype::live) != 0; }
    bool operator==(const PhotoStub&) const = default;
};

// The second file of a RAW pair.
struct AlternatePhoto {
    std::string filename;
    std::string uniformTypeIdentifier;
    std::int64_t sizeBytes = 0;

    PhotoFormat format() const { return photoFormatOf(uniformTypeIdentifier, filename); }
    bool operator==(const AlternatePhoto&) const = default;
};
void to_json(Json& j, const AlternatePhoto& alternate);
void from_json(const Json& j, AlternatePhoto& alternate);

// One file of a RAW pair as the inspector lists it.
struct RAWPairPart {
    std::string filename; // empty when not known
    PhotoFormat format = PhotoFormat::other;
    std::optional<std::int64_t> sizeBytes;
    bool isPrimary = false;

    // "true|name" or "false|name": the two parts of a pair never share an identity.
    std::string id() const { return (isPrimary ? "true|" : "false|") + filename; }
    bool operator==(const RAWPairPart&) const = default;
};

// Whether a photo can be compressed under the user's switches, or why it is kept as is.
struct PhotoEligibility {
    std::optional<std::string> keptReason; // absent: eligible

    static PhotoEligibility eligible() { return {}; }
    static PhotoEligibility kept(std::string reason) { return {std::move(reason)}; }
    bool isEligible() const { return !keptReason; }
    bool operator==(const PhotoEligibility&) const = default;
};

enum class RAWKind { pair, single, pendingSingle };

enum class PhotoTag { live, raw, rawConverted, rawPair, rawPairConverted, animated, pngOff, hdr, hdrMerged, portrait, edited };
SHRINKWELL_RAW_ENUM(PhotoTag, {PhotoTag::live, "live"}, {PhotoTag::raw, "raw"},
                    {PhotoTag::rawConverted, "rawConverted"}, {PhotoTag::rawPair, "rawPair"},
                    {PhotoTag::rawPairConverted, "rawPairConverted"}, {PhotoTag::animated, "animated"},
                    {PhotoTag::pngOff, "pngOff"}, {PhotoTag::hdr, "hdr"}, {PhotoTag::hdrMerged, "hdrMerged"},
                    {PhotoTag::portrait, "portrait"}, {PhotoTag::edited, "edited"})

struct PhotoCandidate;
// The badge a tag shows on this photo.
std::string badge(PhotoTag tag, const PhotoCandidate& photo);
struct OriginalsHandling;
// What happens to that aspect of the photo in the copy, at the settings at hand.
std::string help(PhotoTag tag, const PhotoCandidate& photo, const OriginalsHandling& originals);
// The badge says the photo stays as it is.
bool isKept(PhotoTag tag);
// The badge warns about what the copy loses or skips.
bool isCaveat(PhotoTag tag);

// One photo considered for compression; the scan cache keeps lists of them.
struct PhotoCandidate {
    std::string id;
    std::string filename;
    std::string uniformTypeIdentifier;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // The current file plus its Live video (for an edited photo, the renderings); 0 while pending.
    std::int64_t sizeBytes = 0;
    std::optional<TimePoint> creationDate;
    std::optional<TimePoint> modificationDate;
    std::uint64_t mediaSubtypes = 0;
    bool isEdited = false;
    bool hasRAWPair = false;
    std::optional<std::int64_t> pairedVideoBytes;
    std::optional<LiveEdit> liveEdit;
    std::optional<bool> isLocal;
    std::optional<bool> isPending; // true only in a placeholder made from a stub
    std::optional<bool> hasGainMap;
    // The original files that sizeBytes does not count (unedited photo and video, RAW pair's second file).
    std::optional<std::int64_t> originalCompanionBytes;
    // The other files of an edit (its data, and what the library keeps with it): part of what the
    // asset takes, though no road archives them.
    std::optional<std::int64_t> editBytes;
    std::optional<bool> originalsAreLocal;
    std::optional<AlternatePhoto> alternate;
    std::optional<bool> liveTurnedOff;

    // The placeholder shown before the photo's resources are read.
    static PhotoCandidate pending(const PhotoStub& stub);

    PhotoFormat format() const { return photoFormatOf(uniformTypeIdentifier, filename); }
    // The bytes of every original file of the asset: what it shows, its companions (the unedited
    // files of an edit, the second file of a RAW pair) and an edit's other files. Every figure of what the asset takes, of what
    // Originals needs and keeps for it and of what a move sends to Recently Deleted counts this.
    // While the companions are not read, a Live Photo counts its pair and any RAW file known, and an
    // edited photo or a RAW pair its second original as large as the first.
    std::int64_t originalBytes() const;
    // Whether a job of this photo keeps its edit editable in the copy ("Keep edits editable" on, an
    // edit rendered and no RAW file): the render and the edit data then travel with the copy.
    bool keepsEditEditable(bool keepEditsEditable) const;
    // The bytes of the original files a job of this photo moves into Originals: every picture and
    // video of the asset, or on the road that keeps the edit editable only the unedited photo (and a
    // Live Photo's unedited video).
    std::int64_t archivedBytes(bool keepEditsEditable) const;
    // Live includes a Live Photo whose Live playback was turned off.
    bool isLive() const { return (mediaSubtypes & PhotoSubtype::live) != 0; }
    bool pendingPlaceholder() const { return isPending.value_or(false); }

    // Whether the photo browser shows it at all.
    bool isListed() const;
    bool isRAWPair() const;
    bool isRAW() const;
    std::optional<RAWKind> rawKind() const;
    // "RAW + JPEG", "RAW + HEIC" or "RAW + TIFF"; meaningful only for a RAW pair.
    std::string rawPairTitle() const;
    // The two files of a RAW pair, the non-RAW file first; empty for anything else.
    std::vector<RAWPairPart> rawPairParts() const;
    // What the copy of a RAW pair is ("the copy is …"): a single HEIC of the photo, or for a Live Photo
    // with a RAW file its still as it was with the compressed video.
    std::string rawPairCopyText() const;
    // The RAW pair's file that its copy leaves out, by name when known.
    std::string leftOutFile() const;
    PhotoEligibility eligibility(bool includePNG, bool includeRAW) const;
    // The badges, in display order.
    std::vector<PhotoTag> tags(bool includePNG, bool includeRAW) const;

    bool operator==(const PhotoCandidate&) const = default;
};
// Dates are ISO 8601 text, the form of the scan cache that stores candidates.
void to_json(Json& j, const PhotoCandidate& photo);
void from_json(const Json& j, PhotoCandidate& photo);

} // namespace shrinkwell
