/*
 * Produces a Dolby Vision copy in stages, each working on the file the last one left: FFmpeg
 * encodes the picture, the source's RPUs are carried into the result, the muxer adds timed
 * metadata, and the assembled movie is renamed to the partial copy's path. Validation runs on that
 * path before the copy is placed at the output. Failures in encoding or RPU carrying end the
 * route, while unreadable timed metadata only adds a note. Notes gathered on the way end up as
 * warnings in the returned report.
 */
#include "video/dolbyvision/DolbyVisionRoute.h"

#include "platform/media/HevcEncoder.h"
#include "platform/mp4/MovieStructure.h"
#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/MadePaths.h"
#include "runtime/Numbers.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "video/dolbyvision/DolbyVisionRPUCarrier.h"
#include "video/dolbyvision/DolbyVisionValidation.h"
#include "video/dolbyvision/TimeBase.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/TimedMetadataPlan.h"
#include "video/transcode/VideoKindRules.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace shrinkwell {

std::string DolbyVisionRoute::x265Parameters(int width, int height) {
    // The size is measured in Full HD pictures of 1920 × 1080. Up to 1.05 of them the limit stays
    // at 20000; above that it grows in proportion, rounded to steps of 100, and stops at four.
    // 2560 × 1440 is 1.78 pictures and gives 35600, 3840 × 2160 gives 80000, and the buffer is
    // twice that. Converting to double before multiplying avoids integer overflow.
    const double x = double(width) * double(height) / 2073600.0;
    std::int64_t maxrate = 20000;
    if (x > 1.05) maxrate = roundedInt64(std::min(x, 4.0) * 20000 / 100).value_or(800) * 100;
    return "vbv-maxrate=" + std::to_string(maxrate) + ":vbv-bufsize=" + std::to_string(2 * maxrate) +
           ":hrd=1:open-gop=0:" + media::x265WithoutInfo;
}

namespace {

// The probe's video time base as "n:d"; "-1" (the source stream's) when it does not read.
std::string encoderTimeBase(const ProbeResult& info) {
    auto tb = TimeBase::parse(info.videoTimeBase);
    return tb ? std::to_string(tb->numerator) + ":" + std::to_string(tb->denominator) : "-1";
}

} // namespace

std::vector<std::string> DolbyVisionRoute::arguments(const fs::path& source, const fs::path& encoded,
                                                     const ProbeResult& info) const {
    const auto x265 = transcoder.x265Arguments();
    const FrameSize size = x265.targetSize(info);
    const std::string pool = x265.threads(size.height);
    // The colon is added only along with a thread setting, so the parameter string never ends in
    // an empty option.
    const std::string threads = pool.empty() ? "" : ":" + pool;
    // The order of the options counts for FFmpeg: those before -i apply to the input, and the
    // output path must come after everything that describes it. The question mark in 0:a? lets a
    // source without audio pass. -noautorotate goes with FrameOrientation::asStored, so the
    // picture is not turned. Passthrough stops FFmpeg from duplicating or dropping frames to reach
    // a constant rate, which would upset the later comparison of frames by time.
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-y", "-progress", "pipe:1", "-nostats", "-fflags", "+igndts",
                               "-noautorotate", "-i", source.string(), "-map", "0:v:0", "-map", "0:a?",
                               "-map_metadata", "-1", "-map_chapters", "-1",
                               "-vf", x265.videoFilter(info, FrameOrientation::asStored) + ",format=yuv420p10le",
                               "-c:v", "libx265", "-preset", transcoder.config.preset,
                               "-crf", std::to_string(transcoder.config.hdrCRF),
                               "-x265-params",
                               x265Parameters(size.width, size.height) + threads,
                               "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc",
                               "-fps_mode:v", "passthrough", "-enc_time_base:v", encoderTimeBase(info), "-tag:v", "hvc1"};
    auto audio = x265.audio(info);
    a.insert(a.end(), audio.begin(), audio.end());
    a.push_back(encoded.string());
    return a;
}

ValidationReport DolbyVisionRoute::transcode(const fs::path& source, const fs::path& output, const fs::path& temporary,
                                             const ProbeResult& info, const TranscodeProgressHandler& onProgress,
                                             std::stop_token token) const {
    const Transcoder& t = transcoder;
    if (!t.tools.mp4box) throw TranscodeError::mp4boxMissing(Shell::toolFolderShipsTools());
    // Beside the partial copy, so the finished movie moves into place without crossing file systems.
    ScratchFolder work(fs::absolute(temporary).parent_path(), "Shrinkwell-DV-");

    const std::string label = "Encoding Dolby Vision with libx265";
    reportProgress(onProgress, label, 0.0);
    const fs::path encoded = work / "encoded.mov";
    auto run = t.runEncoder(arguments(source, encoded, info), info.duration, label, onProgress, token);
    EncoderOutput::require(run, encoded, [&] { return TranscodeError::ffmpegFailed(run.exitCode, source); });

    reportProgress(onProgress, "Assembling Dolby Vision", 1.0);
    const fs::path withRPU = work / "encoded-rpu.mov";
    DolbyVisionRPUCarrier::Result rpus;
    try {
        // The target rate comes from the same function the validation uses, so carrying and
        // checking agree on whether the frame rate was lowered.
        rpus = DolbyVisionRPUCarrier::carry(source, encoded, withRPU, DolbyVisionValidation::retimedTo(t.config, info), token);
    } catch (const CancelledError&) {
        // Caught ahead of the general handler so that a cancellation is not reported as a muxing
        // failure.
        throw;
    } catch (const std::exception& e) {
        throw TranscodeError::muxFailed(std::string("the Dolby Vision RPUs could not be carried over: ") + e.what());
    }
    removeQuietly(encoded);

    std::vector<std::string> notes;
    std::vector<MovieTrack> carrying, auxiliary;
    try {
        // If the source's tracks or the plan cannot be read, carrying stays empty and the route
        // goes on without timed metadata.
        auto plan = TimedMetadataPlan::make(MovieStructure::tracks(source));
        carrying = plan.assembled();
        notes = std::move(plan.notes);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        notes.push_back(std::string("Apple timed metadata not kept: ") + e.what());
    }
    // Tracks that cannot be read count as none here, and no note is added.
    if (t.config.keeps == VideoKind::cinematic)
        auxiliary = readOrAbsent([&] { return CinematicStructure::auxiliaryTracks(MovieStructure::tracks(source)); })
                        .value_or(std::vector<MovieTrack>{});
    const fs::path muxed = work / "muxed.mov";
    // A copy never declares Dolby Vision unless every frame carries its RPU, whichever MP4Box
    // assembles it; the validation then rejects it.
    const bool everyFrame = rpus.frames > 0 && rpus.framesWithRPU == rpus.frames;
    auto carried = t.muxer().mux(withRPU, source, carrying, auxiliary, everyFrame ? KeepsDolbyVision::yes : KeepsDolbyVision::no,
                                 muxed, work.path(), token);
    notes.insert(notes.end(), carried.notes.begin(), carried.notes.end());
    removeQuietly(withRPU);
    MadePaths::noteRemade(temporary, muxed); // a new file takes the partial copy's name
    std::error_code ec;
    fs::rename(muxed, temporary, ec);
    if (ec) throwFileError("move the assembled copy to", temporary, ec.value());

    // The expected keys are those the muxer reports as carried, not those of the source, so
    // metadata left out earlier is not reported as missing again.
    auto report = t.carryAndValidate(source, temporary, info, nullptr, DolbyVisionExpectation{carried.keys},
                                     std::nullopt, onProgress, token);
    // Warnings come out in the order of the work: planning, muxing, then validation.
    notes.insert(notes.end(), report.warnings.begin(), report.warnings.end());
    report.warnings = std::move(notes);
    // This method does not look at report.errors itself; the report goes to place together with
    // both paths.
    t.place(report, temporary, output);
    return report;
}

} // namespace shrinkwell
