#pragma once
// Runs VMAF on a copy and its original with ffmpeg's filter or our own scorer.
#include "model/media/ProbeResult.h"
#include "video/quality/QualityTarget.h"
#include "video/quality/VMAFBlockCheck.h"
#include "video/quality/VMAFScore.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct Transcoder;

// The fixed settings of every VMAF run, made once per process.
struct VMAFTuning {
    bool eightBitComparison = true;   // both pictures compared as 8-bit 4:2:0
    bool keepsMotionNeighbours = true; // a step above 2 keeps each scored frame's neighbours
    bool pipelinesSamples = true;      // the search encodes the next sample while one is scored
    int threads = 4;

    static const VMAFTuning& shared();
};

// Scores a copy (or a sample of it) against its original: with ffmpeg's libvmaf filter where
// the found ffmpeg has it, else with the application's shrinkwell-vmaf. Every run goes through
// the transcoder's governed runner (quiet mode, cancellation) and writes its own log, removed
// on every way out. Frames are paired by presentation time, so a copy with a lowered frame rate
// or a dropped frame is compared with the right moments of its original.
class VmafMeasurement {
public:
    using FrameRange = VMAFBlockCheck::FrameRange;

    explicit VmafMeasurement(const Transcoder& transcoder) : transcoder_(transcoder) {}

    // Every `subsample`-th frame; `sampleStart`: where the sample begins in the original.
    VMAFScore score(const std::filesystem::path& source, const std::filesystem::path& copy, const ProbeResult& info,
                    QualityTarget::Screen screen, std::optional<double> sampleStart, int subsample,
                    std::stop_token token) const;
    // Every frame of the given ranges of the copy (ascending, not overlapping).
    std::map<int, double> frames(const std::filesystem::path& source, const std::filesystem::path& copy,
                                 const ProbeResult& info, QualityTarget::Screen screen,
                                 const std::vector<FrameRange>& ranges, std::stop_token token) const;

    // Whether the whole copy reaches the target, from blocks of frames or, for copies under 3600
    // frames, from every frame at the target's step. Throws "The copy has no video frames." when
    // the copy has none.
    VMAFBlockCheck::Result checkCopy(const std::filesystem::path& source, const std::filesystem::path& copy,
                                     const ProbeResult& info, const QualityTarget& target, std::stop_token token) const;

    // --- Pure pieces, public for their tests -------------------------------------------------

    // The size both pictures are compared at: the display size fitted into the screen class.
    static FrameSize comparisonSize(const ProbeResult& info, QualityTarget::Screen screen);
    // A value escaped and quoted for an option inside a filter graph.
    static std::string filterValue(const std::string& value);
    // The libvmaf JSON log summarised; `window`: one second's worth of scored frames.
    static VMAFScore parseLog(const std::string& bytes, int window);
    // Each frame's score, in log order, with its frame number.
    static std::vector<std::pair<int, double>> frameScores(const std::string& bytes);

    // What one ffmpeg libvmaf run compares.
    struct FFmpegRun {
        std::filesystem::path source, copy, log;
        FrameSize size;
        QualityTarget::Screen screen = QualityTarget::Screen::hd;
        int threads = 4;
        std::optional<double> sampleStart;
        std::string selection; // of both inputs, by frame number; empty: every frame
        int subsample = 1;     // libvmaf's own step
        bool nearestSync = true; // this ffmpeg knows ts_sync_mode
    };
    static std::vector<std::string> ffmpegArguments(const FFmpegRun& run);
    // The selection of each scored frame with its neighbours, and libvmaf's step, for a frame step.
    static std::pair<std::string, int> neighbourSelection(int subsample);
    // The ranges as one selection: between(n,A,B)+…
    static std::string rangeSelection(const std::vector<FrameRange>& ranges);

private:
    enum class Scorer { ffmpeg, ownProgram };
    Scorer scorer(std::stop_token token) const;
    // Whether numbering the copy's frames like the original's pairs the same moments.
    bool keepsTiming(const std::filesystem::path& source, const std::filesystem::path& copy,
                     std::optional<double> sampleStart) const;
    // Runs one comparison and returns its log; fails with the run's error text.
    std::string runLogged(const std::function<std::vector<std::string>(const std::filesystem::path& log)>& arguments,
                          Scorer scorer, std::stop_token token) const;

    const Transcoder& transcoder_;
};

} // namespace shrinkwell
