#pragma once
// Re-encodes one movie's video to HEVC in-process, with VAAPI's hardware encoder where a render
// node works and libx265 otherwise, scaling frames on a thread of its own; PCM audio becomes AAC
// and the other chosen tracks are copied unchanged. The callers choose sizes, rates and modes.
#include "platform/media/HevcEncoder.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieReader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

namespace shrinkwell {

struct NativeVideoExporter {
    struct BitRate {
        std::int64_t bitsPerSecond = 0;
    };
    // 0 (smallest) to 1 (best); values outside are clamped, NaN counts as 0.
    struct Quality {
        double value = 0;
    };
    using RateControl = std::variant<BitRate, Quality>;

    // How HDR metadata travels (HDR exports only): per-frame records kept and static ones
    // written, static ones written, or none written.
    enum class HDRMetadata { preserveDynamic, automatic, none };

    // Which encoder runs: VAAPI when a render node passed the probe, else libx265; or libx265.
    enum class EncoderChoice { automatic, software };

    // Linear PCM sound becomes AAC, or is copied as it is stored like every other track.
    enum class PCMSound { toAAC, asStored };

    struct Request {
        std::filesystem::path source, destination;
        int width = 0, height = 0; // encoded size, in the frames' stored orientation
        bool isHDR = false;        // BT.2020 / HLG tags; PQ frames are converted to HLG. Else the source's tags.
        std::optional<bool> tenBit; // absent: as isHDR
        RateControl rate = BitRate{};
        std::optional<Seconds> duration; // for progress only
        std::optional<media::TimeRange> range;
        bool videoOnly = false;
        bool audioVisualOnly = false; // ignored with videoOnly
        std::optional<media::MetadataItems> movieMetadata; // absent: the source's own
        HDRMetadata hdrMetadata = HDRMetadata::preserveDynamic;
        std::function<bool()> isPaused;         // polled between samples; any thread
        std::function<void(double)> progress;   // per new whole percent of the video; any thread
        // The movie assembler (MP4Box's command line) for tracks the movie writer cannot hold
        // (timed metadata, depth); without one such tracks are refused.
        std::optional<std::filesystem::path> assembler;
        EncoderChoice encoder = EncoderChoice::automatic;
        PCMSound pcmSound = PCMSound::toAAC;
        std::string x265Preset = "medium";
    };

    struct Result {
        media::HevcBackend encoder = media::HevcBackend::x265;
    };

    // Writes `destination`; on failure what is left there is the caller's to delete. Throws
    // NativeExportError, media::MediaError, the assembler's error, or CancelledError.
    static Result exportMovie(const Request& request, std::stop_token token);

    // The hardware encoder's availability for the route choice, from a probe of the render nodes
    // made once, on first use.
    static void installHardwareCheck();

    // --- Rules the export follows, exposed for their tests -----------------------------------
    // The source's movie-level items without the container's bookkeeping, which the writer makes.
    static media::MetadataItems movieLevelMetadata(media::MetadataItems items);
    // `source`: the colour description of the frames handed to the encoder, which the copy states.
    static media::HevcSettings encoderSettings(const Request& request, const media::ColourDescription& source,
                                               AVRational timeBase, AVRational frameRate);
    // The session starts at the first frame when it lies strictly within one frame after the start.
    static double sessionStart(double start, std::optional<double> firstFrame, double frameDuration);

    // Calls `progress` once per new whole percent of `duration`.
    class ProgressPercent {
    public:
        ProgressPercent(std::optional<Seconds> duration, std::function<void(double)> progress);
        void frameAt(double seconds);

    private:
        std::optional<Seconds> duration_;
        std::function<void(double)> progress_;
        int last_ = -1;
    };
};

} // namespace shrinkwell
