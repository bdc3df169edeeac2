#pragma once
// The one record every media list shows: a Photos video, a Photos still or Live Photo, or a video
// file added from disk.
#include "model/jobs/EncodeJob.h"
#include "model/media/LocalFile.h"
#include "model/media/MediaKind.h"
#include "model/media/MediaSource.h"
#include "model/photos/PhotoCandidate.h"
#include "model/media/ProbeResult.h"
#include "model/media/VideoCandidate.h"
#include "model/media/VideoKind.h"
#include "runtime/Dates.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct MediaItem {
    // Where reading the item's stream facts stands.
    struct MetadataState {
        enum class Kind { ready, loading, notRead, failed };
        Kind kind = Kind::ready;
        std::string message; // only for `failed`

        static MetadataState ready() { return {Kind::ready, {}}; }
        static MetadataState loading() { return {Kind::loading, {}}; }
        static MetadataState notRead() { return {Kind::notRead, {}}; }
        static MetadataState failed(std::string message) { return {Kind::failed, std::move(message)}; }

        bool operator==(const MetadataState& other) const {
            return kind == other.kind && (kind != Kind::failed || message == other.message);
        }
    };
    // Its file was tried and could not be read (metadata.message says why).
    bool cannotBeRead() const { return metadata.kind == MetadataState::Kind::failed; }

    MediaSource source;
    std::string filename;
    std::optional<TimePoint> creationDate;
    Seconds duration{0}; // 0 for stills
    std::int64_t width = 0; // as shown: already turned for rotated video files
    std::int64_t height = 0;
    std::int64_t sizeBytes = 0; // the file shown: a photo's with its Live video, an edited clip's rendering
    // A video's original files beside the one shown (an edited clip's camera original).
    std::int64_t companionBytes = 0;
    // A video's other files of an edit (its data), which no road archives.
    std::int64_t editBytes = 0;
    std::optional<ProbeResult> probe;
    std::vector<MediaRisk> risks;
    std::optional<bool> isOnThisComputer; // whether the original is stored on this computer
    MetadataState metadata;
    MediaKind kind = MediaKind::video;
    std::optional<PhotoCandidate> photo; // only for stills
    // What estimates assume while no probe is known.
    std::optional<double> estimateFrameRate;
    std::optional<bool> estimateHDR;
    bool estimateFrameRateIsKnown = false; // read from the file's header rather than guessed

    MediaItem() = default;
    explicit MediaItem(const VideoCandidate& candidate);
    explicit MediaItem(const PhotoCandidate& photo);
    explicit MediaItem(const LocalFile& file);

    // "photos:<identifier>" or "file:<path>": the key of lists and estimate stores.
    std::string id() const { return source.itemKey(); }
    // The prefix of every stored size estimate: "<id>|<sizeBytes>|<duration in whole milliseconds>".
    std::string estimateIdentity() const;
    // The bytes of every original file of the asset: what every screen shows as its size, what a
    // saving is taken from, and what the job counts as its original.
    std::int64_t originalBytes() const { return photo ? photo->originalBytes() : sizeBytes + companionBytes + editBytes; }
    // What the original looks like now, for the job that is queued for it.
    SourceSnapshot snapshot() const;
    // The same as an encode sees it: the size is the file the copy is made from, without the
    // companions a job archives beside it (for rough guesses, which read bits per second from it).
    SourceSnapshot encodedSnapshot() const;
    // A still's format name ("HEIC"), else the probe's video codec.
    std::optional<std::string> codec() const;
    // "SDR", "HDR10 (PQ)", "HDR (HLG)" or "Dolby Vision 8.4"; absent without a probe.
    std::optional<std::string> dynamicRange() const;
    // The structure a copy of a Photos video must keep; Cinematic wins over Slo-mo.
    std::optional<VideoKind> videoKindToPreserve() const;

    // Only the fields a list row changes with: id, size, probe, duration, locality, metadata
    // state and photo candidate. Names, sizes in pixels, risks, kind and hints take no part.
    bool operator==(const MediaItem& other) const;
};

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::MediaItem::MetadataState> {
    size_t operator()(const shrinkwell::MediaItem::MetadataState& s) const noexcept;
};

template <>
struct std::hash<shrinkwell::MediaItem> {
    size_t operator()(const shrinkwell::MediaItem& item) const noexcept {
        return std::hash<std::string>()(item.id());
    }
};
