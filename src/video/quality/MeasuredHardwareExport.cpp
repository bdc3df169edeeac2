/*
 * Takes a quality setting planned on samples, exports the whole video at it into a scratch folder
 * and renames the kept file to the destination. One lambda does a full encode: export, metadata
 * copy, size comparison, quality check. It runs first at the planned setting and is then handed to
 * the plan, which can call it again at another one. Phase times are added to one shared total, so
 * a repeated encode counts in full.
 */
#include "video/quality/MeasuredHardwareExport.h"

#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/MadePaths.h"
#include "runtime/NotPlaced.h"
#include "runtime/ScratchFolder.h"
#include "video/quality/MeasuredCopy.h"
#include "video/quality/VmafMeasurement.h"
#include "video/transcode/Transcoder.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// One full export, finished and checked.
struct Encoded {
    // The setting this file was encoded at, which a retry can make differ from the planned one;
    // the outcome is built from it.
    QualityKnob knob;
    fs::path file;
    std::optional<VMAFBlockCheck::Result> check;
    media::HevcBackend encoder = media::HevcBackend::x265;
};

} // namespace

MeasuredHardwareExport::Result MeasuredHardwareExport::run(const fs::path& source, const fs::path& destination,
                                                           const ProbeResult& info, QualityLevel quality,
                                                           const TranscodeProgressHandler& onProgress,
                                                           std::stop_token token) const {
    const MeasuredCopy plan =
        MeasuredCopy::choose(transcoder_, source, info, quality, QualityRoute::native, onProgress, token);
    // Beside the destination, so the kept copy moves into place without a copy across volumes.
    ScratchFolder work(destination.parent_path().empty() ? fs::path(".") : destination.parent_path(),
                       ".Pressbloom-Measured-");
    const HardwareExport exporter = transcoder_.hardwareExport();
    // Computed once, so a repeated encode has the same frame size as the first.
    const FrameSize size = transcoder_.x265Arguments().targetSize(info);
    QualityTimings timings;
    auto encode = [&](const QualityKnob& knob, const std::string& name) -> Encoded {
        const fs::path file = work / name;
        const std::string message = "Encoding at " + plan.level + " quality \u00B7 " + knob.title();
        reportProgress(onProgress, message, 0.0);
        const PhaseTimer exporting;
        const auto encoder = exporter.run(source, file, info, size, std::nullopt, HardwareExport::Tracks::all,
                                          NativeVideoExporter::Quality{knob.value},
                                          [&](double f) { reportProgress(onProgress, message, f); }, token);
        timings.encoding += exporting.elapsed();

        const PhaseTimer finishing;
        reportProgress(onProgress, "Copying metadata", 1.0);
        transcoder_.metadataCarrier().carry(source, file, token);
        timings.finishing += finishing.elapsed();

        // A copy exactly as large as the original passes; validation judges it later.
        std::error_code ec;
        // Read after the metadata copy, so what that step adds counts too.
        const auto bytes = fs::file_size(file, ec);
        if (ec) throwFileError("read the size of", file, ec.value());
        // The comparison is strict: against an original of 1000 bytes, 1000 passes and 1001
        // throws. The clamp keeps a negative recorded size from turning into a huge unsigned
        // number that any copy would stay under.
        if (static_cast<std::uintmax_t>(std::max<std::int64_t>(info.sizeBytes, 0)) < bytes) {
            removeQuietly(file);
            throw AdaptiveQualityError::keepOriginal();
        }

        reportProgress(onProgress, "Checking quality throughout the video", std::nullopt);
        const PhaseTimer measuring;
        auto check = VmafMeasurement(transcoder_).checkCopy(source, file, info, plan.target, token);
        timings.measuring += measuring.elapsed();
        return {knob, file, check, encoder};
    };

    auto [kept, fullEncodes] = plan.keepOrRetry(encode(plan.choice.knob, "full.mov"), encode);
    // The last stop before the destination is touched; cancelling here leaves the kept file to the
    // scratch folder's cleanup.
    checkCancelled(token);
    MadePaths::noteRemade(destination, kept.file); // a new file takes the partial copy's name
    std::error_code ec;
    fs::rename(kept.file, destination, ec);
    // The chosen export is good: a refused move out of the scratch folder is no export that failed.
    if (ec) throw NotPlaced(destination, ec.value());
    return {plan.outcome(kept.knob, *kept.check, fullEncodes, timings), kept.encoder};
}

} // namespace shrinkwell
