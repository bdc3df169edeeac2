#pragma once
// Makes one validated HEVC copy of one video file: chooses a route and runs it. The command line,
// validation, metadata carry-over and timed-metadata muxing are the collaborators' below. Holds no
// state between calls; copies are cheap.
#include "model/settings/TranscodeConfig.h"
#include "runtime/AllowedCpus.h"
#include "tools/Shell.h"
#include "tools/Toolchain.h"
#include "video/transcode/CopyValidator.h"
#include "video/transcode/EncoderGovernor.h"
#include "video/transcode/HardwareExport.h"
#include "video/transcode/MetadataCarrier.h"
#include "video/transcode/TimedMetadataMuxer.h"
#include "video/transcode/TranscodeError.h"
#include "video/transcode/TranscodeProgress.h"
#include "video/transcode/ValidationReport.h"
#include "video/transcode/X265Arguments.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct Transcoder {
    Toolchain tools;
    TranscodeConfig config;
    std::shared_ptr<EncoderGovernor> governor; // none: nothing is throttled
    // The ExifTool that carries metadata and validates; none: transcode() opens one for its run.
    std::shared_ptr<ExifToolSession> exiftoolSession = nullptr;
    // The source's probe when the caller made one already; none: transcode() probes the source.
    std::shared_ptr<const ProbeResult> sourceProbe = nullptr;
    // How a checked copy takes its place at the output: replacing what is there (the policy that
    // overwrites), or failing when another run put a file there while the copy was made.
    enum class Placing { replace, keepExisting };
    Placing placing = Placing::replace;
    // Called with the checked copy and its final name just before the copy is moved there; a throw
    // keeps the copy from being moved and leaves transcode() as a PlacingRefused with the same
    // sentence. None: nothing is told.
    std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& output)> beforePlacing;
    // The caller's own reason not to move a good copy into place: no route failed, so it is neither
    // retried in software nor told as a failed export.
    class PlacingRefused : public Error {
    public:
        using Error::Error;
    };
    // Called with the same two when the move after `beforePlacing` failed, so the copy did not take
    // the name; the failure goes on after it as a NotPlaced, which no fallback retries. None: nothing
    // is told.
    std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& output)> notPlaced;

    // Probes, applies the resolution filter, takes a route and returns its report. A report
    // without errors means the copy is at `output`; with errors it is the rejected
    // "<stem>.FAILED.mov" and `output` is untouched. The copy is written under `partial` (a
    // partialPath of `output`; empty: a fresh one) until it is checked. No partial file survives a throw.
    ValidationReport transcode(const std::filesystem::path& source, const std::filesystem::path& output,
                               const TranscodeProgressHandler& onProgress, std::stop_token token,
                               std::filesystem::path partial = {}) const;

    // Tells `beforePlacing` of a clean copy, then finishes it as `placing` says (and tells `notPlaced`
    // and throws NotPlaced when that move fails).
    void place(const ValidationReport& report, const std::filesystem::path& temporary,
               const std::filesystem::path& output) const;
    // Puts a clean copy in place as `placing` says or keeps a rejected one beside it.
    static void finish(const ValidationReport& report, const std::filesystem::path& temporary,
                       const std::filesystem::path& output, Placing placing = Placing::replace);
    // A fresh name for a copy of `output` still being written ("Clip__Pressbloom.3f9a04c2.partial.mov"):
    // each run has its own, so two runs writing a same-named copy into one folder never share a file.
    static std::filesystem::path partialPath(const std::filesystem::path& output);
    static std::filesystem::path rejectedPath(const std::filesystem::path& output);

    // Runs a tool with the configured priority, attached to quiet mode for exactly its run; the
    // options' quality of service and launch handler are the transcoder's, and its deadline is at
    // least Shell::encodeDeadline.
    ShellResult runGoverned(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                            Shell::RunOptions options, std::stop_token token) const;
    // Runs ffmpeg (whose arguments write "-progress pipe:1") and reports "<label> NN%".
    ShellResult runEncoder(const std::vector<std::string>& arguments, std::optional<Seconds> duration,
                           const std::string& label, const TranscodeProgressHandler& onProgress,
                           std::stop_token token) const;

    // The command of a real x265 encode of `source` into `output`, with the tracks and HDR10 data
    // it needs read from the source.
    std::vector<std::string> ffmpegArguments(const std::filesystem::path& source, const std::filesystem::path& output,
                                             const ProbeResult& info, std::stop_token token) const;

    // Carries the original's metadata (`original` when read already) into the finished `temporary`
    // and validates it. The copy's decode check runs meanwhile: the metadata step leaves its audio
    // and video as they are.
    ValidationReport carryAndValidate(const std::filesystem::path& source, const std::filesystem::path& temporary,
                                      const ProbeResult& info, std::shared_ptr<const MediaMetadata> original,
                                      const std::optional<DolbyVisionExpectation>& dolbyVision,
                                      const std::optional<std::vector<std::string>>& timedMetadataKeys,
                                      const TranscodeProgressHandler& onProgress, std::stop_token token) const;

    // The collaborators, made with this transcoder's tools and settings.
    X265Arguments x265Arguments() const { return {config, AllowedCpus::ofThisProcess()}; }
    CopyValidator validator() const { return {tools, config, governor, exiftoolSession, sourceProbe}; }
    MetadataCarrier metadataCarrier() const { return {tools, config, exiftoolSession}; }
    TimedMetadataMuxer muxer() const { return {tools, config}; }
    HardwareExport hardwareExport() const { return {tools, config, governor}; }

private:
    // The hardware route: an in-process export (VAAPI where a render node works) at the bit-rate
    // model's rate or, for a measured level, at the quality searched on samples; metadata carried
    // with ExifTool, then the same validation as every copy.
    ValidationReport transcodeHardware(const std::filesystem::path& source, const std::filesystem::path& temporary,
                                       const ProbeResult& info, const TranscodeProgressHandler& onProgress,
                                       std::stop_token token) const;
    ValidationReport transcodeWithFFmpeg(const std::filesystem::path& source, const std::filesystem::path& output,
                                         const std::filesystem::path& temporary, const ProbeResult& info,
                                         const TranscodeProgressHandler& onProgress, std::stop_token token) const;
};

} // namespace shrinkwell
