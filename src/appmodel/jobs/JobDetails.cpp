/*
 * Turns a job's record into the label and value rows of its details, and into the short texts
 * about its original, copy and encoder. The functions keep no state: what the record cannot know,
 * such as where the copy is or what the library says of the original, comes in as an argument.
 * Both the table cell and the row for the original go through placeOfOriginal(), so they agree on
 * where it is. detailRows() describes the source and the settings, resultRows() what came of the
 * run.
 */
#include "appmodel/jobs/JobDetails.h"

#include "appmodel/jobs/JobRow.h"
#include "model/media/Format.h"

#include <algorithm>
#include <filesystem>

namespace shrinkwell {

namespace JobDetails {

namespace {

// A Live Photo counts as a photo here although it contains a video, so detailRows() leaves out the
// frame rate, audio and encoder rows for it.
bool isPhotoKind(const EncodeJob& job) { return job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto; }

// A path that ends in a slash has no file name: "/a/b" gives "b", "/a/b/" gives "".
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string scalerTitle(ScalingAlgorithm scaler) {
    // There is no default case, so the compiler can warn when a new scaler has no title. The
    // return below serves only values outside the enum.
    switch (scaler) {
    case ScalingAlgorithm::lanczos: return "Lanczos";
    case ScalingAlgorithm::spline: return "Spline";
    case ScalingAlgorithm::bicubic: return "Bicubic";
    case ScalingAlgorithm::bilinear: return "Bilinear";
    }
    return "";
}

std::string frameRateLimit(const OutputFormat& output) {
    if (output.frameRate == FrameRateLimit::original) return "Original";
    // A custom limit without a rate falls back to the title of the setting.
    const std::string limit = output.frameRate == FrameRateLimit::custom && output.customFrameRate
                                  ? Format::frameRate(output.customFrameRate)
                                  : title(output.frameRate);
    return "\u2264 " + limit + " fps";
}

std::string size(int width, int height) { return std::to_string(width) + " \u00d7 " + std::to_string(height); }

// Shared by the table cell and the details row, so both explain a removed original in the same
// words.
constexpr const char* removedHelp =
    "The original is no longer in the library or in its Recently Deleted, so the space it took is free.";

InfoRow originalRow(const EncodeJob& job, const std::optional<OriginalPlace>& original) {
    using Kind = OriginalPlace::Kind;
    const OriginalPlace place = placeOfOriginal(job, original);
    switch (place.kind) {
    case Kind::inLibrary: return {"Original", "In the library", "", ""};
    case Kind::inRecentlyDeleted: return {"Original", "In Recently Deleted since " + Format::abbreviatedDateTime(place.since), "", ""};
    case Kind::removed: break;
    }
    return {"Original", "Removed from the library", removedHelp, ""};
}

} // namespace

// The library's answer wins over the record, even when the two disagree. Without an answer the
// result is never `removed`, because the record knows only whether the original was moved out, not
// whether Recently Deleted was emptied since.
OriginalPlace placeOfOriginal(const EncodeJob& job, const std::optional<OriginalPlace>& original) {
    if (original) return *original;
    // The library cannot be asked: the job's own record.
    if (job.result.originalDeletedAt) return {OriginalPlace::Kind::inRecentlyDeleted, job.result.originalDeletedAt};
    return {OriginalPlace::Kind::inLibrary};
}

OriginalCell originalCell(const EncodeJob& job, const std::optional<OriginalPlace>& original) {
    // Sources outside the library get an empty cell; the texts below speak of the library only.
    if (!job.source.isPhotos()) return {};
    using Kind = OriginalPlace::Kind;
    switch (placeOfOriginal(job, original).kind) {
    case Kind::inRecentlyDeleted: return {"In Recently Deleted", ""};
    case Kind::removed: return {"Removed from the library", removedHelp};
    case Kind::inLibrary: break;
    }
    // An original in the library has three cases, and their order matters: it can be moved out
    // now, it was moved out and came back, or it has to stay because its copy is not ready.
    if (job.canDeleteOriginal())
        return {"In the library", "The copy is imported and verified: the original can be moved to Recently Deleted."};
    // Reached only when the library itself gave the place: with this date set and no answer from
    // it, placeOfOriginal() would have said Recently Deleted.
    if (job.result.originalDeletedAt) return {"In the library", ""}; // put back from Recently Deleted
    return {"Kept", "The copy is not imported or not verified, so the original stays in the library."};
}

// Has to match the non-empty texts originalCell() returns: a text added or changed there must be
// changed here too.
std::vector<std::string> originalCellTexts() {
    return {"In Recently Deleted", "Removed from the library", "In the library", "Kept"};
}

std::string outputSizeSummary(const EncodeJob& job) {
    const OutputFormat& output = job.profile.output;
    const std::string part = output.resolution == OutputResolution::original ? "Original size" : output.resolutionTitle();
    // Without known source dimensions no target can be worked out, so only the setting is named.
    if (job.snapshot.width <= 0 || job.snapshot.height <= 0) return part;
    const FrameSize target = output.targetSize(job.snapshot.width, job.snapshot.height);
    return part + " \u00b7 " + size(target.width, target.height);
}

// The encoder that made the copy comes before the one the profile asked for. A hardware profile
// whose copy came from libx265 reads "x265 (after Hardware (VAAPI))"; with no encoder recorded,
// the profile's choice is shown. Preset and CRF appear only when the profile did not ask for
// hardware.
std::string encoderSummary(const EncodeJob& job) {
    const auto actual = job.result.actualEncoder;
    if (actual == Encoder::hardware) return "Hardware (VAAPI)";
    if (actual == Encoder::libx265 && job.profile.encoder == Encoder::hardware) return "x265 (after Hardware (VAAPI))";
    if (job.profile.encoder == Encoder::hardware) return "Hardware (VAAPI)";
    return "x265 " + job.profile.x265Preset + ", CRF " + std::to_string(job.profile.sdrCRF);
}

// In each row the third field is the help text, or the full path where the value shows only a
// name. The fourth is filled only for rows that stand for a file, the copy or a kept original.
std::vector<InfoRow> resultRows(const EncodeJob& job, const JobResultCopy& copy, const std::optional<OriginalPlace>& original) {
    std::vector<InfoRow> rows;
    if (const auto* file = std::get_if<JobResultCopy::File>(&copy.value))
        rows.push_back({"Copy", fileName(file->path), file->path, file->path});
    else if (std::holds_alternative<JobResultCopy::Photos>(copy.value))
        rows.push_back({"Copy", "In the library only",
                        "The copy was removed from the Compressed folder after it was imported and verified, as chosen in "
                        "Settings \u2192 Storage.", ""});
    else
        rows.push_back({"Copy", "Not available", "", ""});
    rows.push_back({"Time", Format::elapsed(job.run.elapsed), "", ""});
    if (const auto& resize = job.result.photoResize)
        rows.push_back({"Resolution", resize->from.megapixelsTitle() + " \u2192 " + resize->to.megapixelsTitle(),
                        "Resolution is set to Automatic in Settings \u2192 Photos: the copy keeps up to 24 MP on Balanced "
                        "and 12 MP on Smaller.", ""});
    const auto originals = JobOriginalFiles::paths(job);
    // Only the first row carries a label, so several files read as one block: two originals give
    // "Originals kept" and then an empty label.
    for (std::size_t i = 0; i < originals.size(); ++i)
        rows.push_back({i ? "" : originals.size() == 1 ? "Original kept" : "Originals kept", fileName(originals[i]),
                        originals[i], originals[i]});
    // An import option that was never set counts as off, and then the import, title and original
    // rows are all left out.
    if (job.source.isPhotos() && job.options.importIntoPhotos.value_or(false)) {
        // importVerified has three states: unset means imported but not checked, true means
        // verified, false means the check found differences. Without an asset identifier the
        // import did not happen, and importVerified is not looked at.
        std::string imported = "Not imported \u2014 see notes";
        if (job.result.importedAssetIdentifier)
            imported = !job.result.importVerified ? "Imported"
                       : *job.result.importVerified ? "Imported and verified"
                                                    : "Imported, with differences \u2014 see notes";
        rows.push_back({"Copy in the library", imported, "", ""});
        // Unset means nothing was recorded about the titles, which is not the same as "Not copied
        // yet", so no row appears.
        if (job.result.fieldsCopied)
            rows.push_back({"Title, caption, keywords", *job.result.fieldsCopied ? "Copied" : "Not copied yet", "", ""});
        rows.push_back(originalRow(job, original));
    }
    return rows;
}

std::vector<InfoRow> detailRows(const EncodeJob& job) {
    std::vector<InfoRow> rows;
    const bool photo = isPhotoKind(job);
    const auto& snapshot = job.snapshot;
    // A resized photo shows both sizes from the resize record instead of the snapshot's single
    // size.
    if (const auto& resize = job.result.photoResize)
        rows.push_back({"Dimensions", size(resize->from.width, resize->from.height) + " \u2192 " + size(resize->to.width, resize->to.height), "", ""});
    else
        rows.push_back({photo ? "Dimensions" : "Resolution", size(snapshot.width, snapshot.height), "", ""});
    if (photo) rows.push_back({"Format", Format::codec(snapshot.codec) + " \u2192 HEIC", "", ""});
    if (job.kind == MediaKind::livePhoto) {
        rows.push_back({"Kind", "Live Photo", "", ""});
        // The sizes of the pair are listed only once the job has completed; before that
        // livePairRows() would report them as not recorded or unfinished.
        if (job.run.status == JobStatus::completed)
            for (auto& row : livePairRows(job.result.pairSizes)) rows.push_back(std::move(row));
    }
    if (!photo) {
        const OutputFormat& output = job.profile.output;
        rows.push_back({"Frame rate", snapshot.frameRate ? Format::frameRate(snapshot.frameRate) + " fps" : "\u2014", "", ""});
        rows.push_back({"Duration", Format::duration(snapshot.duration), "", ""});
        rows.push_back({"Output", outputSizeSummary(job), "", ""});
        rows.push_back({"Output frame rate", frameRateLimit(output), "", ""});
        rows.push_back({"Scaling", scalerTitle(output.scaler), "", ""});
        rows.push_back({"Audio",
                        job.profile.audioMode == AudioMode::copy ? "Copy"
                                                                 : "AAC " + std::to_string(int(job.profile.aacBitrate)) + " kbps",
                        "", ""});
        // The help text appears only for a completed job without a recorded encoder, where
        // encoderSummary() can name only what the profile asked for.
        rows.push_back({"Encoder", encoderSummary(job),
                        job.run.status == JobStatus::completed && !job.result.actualEncoder
                            ? "Older jobs did not record which encoder made the copy."
                            : "",
                        ""});
    }
    const std::string& folder = job.options.compressedDirectory;
    rows.push_back({"Output folder", fileName(folder), folder, ""});
    rows.push_back({"Added", Format::abbreviatedDateTime(job.addedAt), "", ""});
    // A single attempt is the normal case and gets no row.
    if (job.attempts >= 2) rows.push_back({"Attempts", std::to_string(job.attempts), "", ""});
    return rows;
}

std::vector<InfoRow> livePairRows(const std::optional<LivePairSizes>& sizes) {
    if (!sizes)
        return {{"Photo and video", "Not recorded", "Jobs made by earlier versions recorded only the total of the photo and its video.", ""}};
    std::vector<InfoRow> rows;
    // One row per kind, summed over its parts. Parts that were not measured stay out of the sums
    // but are still named in the help: a video measured at 40 MB before and 15 MB after, beside an
    // unmeasured edited one, shows the change from 40 to 15 MB and lists both.
    for (const auto kind : sizes->kinds()) {
        std::int64_t before = 0, after = 0;
        // Counts the measured parts, so that sums of zero bytes are told apart from nothing
        // measured.
        int measured = 0;
        std::string help;
        for (const auto& part : sizes->parts) {
            if (part.kind != kind) continue;
            if (part.isMeasured()) {
                before += *part.before;
                after += *part.after;
                ++measured;
            }
            // The line break goes before each part but the first, so the help does not end in an
            // empty line.
            if (!help.empty()) help += "\n";
            help += part.name + (part.isEdited ? " (edited)" : "") + ": " +
                    (part.isMeasured() ? Format::sizeChange(*part.before, *part.after) : std::string("not measured"));
        }
        // Kinds other than photo and video share the label "Edit data".
        const char* label = kind == LivePartKind::photo ? "Photo" : kind == LivePartKind::video ? "Video" : "Edit data";
        rows.push_back({label, measured ? Format::sizeChange(before, after) : "Not measured", help, ""});
    }
    return rows;
}

std::string livePairInfo(const std::optional<LivePairSizes>& sizes) {
    std::string text = "A Live Photo is a photo and a video. These sizes are both together; Details lists them separately.";
    // The sentence about edits needs at least one edited part; without recorded sizes the text
    // stays general.
    if (sizes && std::any_of(sizes->parts.begin(), sizes->parts.end(), [](const auto& part) { return part.isEdited; }))
        text += " An edited Live Photo also keeps its original photo and video, so the copy stays editable: they are "
                "counted too.";
    text += "\n\nOnly the video is compressed. The photo is kept as it is, with a small Pressbloom tag added (about 1 KB) "
            "so the library pairs it with the new video. The library reports the size of the photo alone, without its "
            "video, so there the copy can look slightly larger than the original.";
    return text;
}

} // namespace JobDetails

} // namespace shrinkwell
