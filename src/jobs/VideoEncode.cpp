/*
 * Takes one source video from probe to outcome. encode() lets refusal() turn the source away,
 * settles the output path and runs the transcoder, whose report leads to rejected() when it holds
 * errors and to finish() otherwise. When the quality search says to keep the original,
 * keepOriginalCopy() makes a byte copy and joins the same finish(). The context names the partial
 * file until a copy is done, so an exception before that leaves it set for the caller. The start
 * time is taken before anything is placed, because ValidatedCopy checks the files placed from that
 * moment on.
 */
#include "jobs/VideoEncode.h"

#include "archive/OutputName.h"
#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "jobs/OutputPlanner.h"
#include "jobs/ValidatedCopy.h"
#include "model/media/VideoCandidate.h"
#include "model/settings/Workspace.h"
#include "photo/PhotoEncoder.h"
#include "platform/mp4/MovieStructure.h"
#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/NotPlaced.h"
#include "runtime/Paths.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Text.h"
#include "tools/MediaProbe.h"
#include "tools/SystemMediaCheck.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/transcode/Transcoder.h"

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

Seconds since(TimePoint start) { return Clock::now() - start; }

// The Dolby Vision profile the way the media risk list writes it: 8.1, 8.4, 5.
std::string profileText(const ProbeResult& probe) {
    // A probe without a profile number counts as profile 0 here. The compatibility ID goes along
    // because it is what tells 8.1 from 8.4.
    return MediaRisk::profileText(MediaRisk::profileCode(probe.dolbyVisionProfile.value_or(0),
                                                         probe.dolbyVisionCompatibilityID));
}

} // namespace

std::string VideoEncode::outputName(const fs::path& source) {
    // Only the stem of the source's name counts: clip.mp4 and clip.mkv both ask for
    // clip__Pressbloom.mov, and the job's collision policy has to settle that.
    return OutputName::copyName(Paths::stem(source.filename().native()), "mov");
}

std::string VideoEncode::alreadyExists(const fs::path& existing) {
    return existing.filename().string() + " already exists in the output folder";
}

// Told as empty or damaged rather than in the words (and memory addresses) of ffprobe's log.
ProbeResult VideoEncode::probe(const fs::path& source, std::stop_token stop, const std::string& shownName) const {
    ProbeResult probe;
    try {
        // Only a ToolError is reworded; any other exception passes through as thrown.
        probe = MediaProbe{tools}.probe(source, stop);
    } catch (const ToolError&) {
        throw JobProblems::Problem(JobProblems::unreadableSource(source, shownName));
    }
    // ffprobe reads a movie box that a copy cut short, but its dates and other metadata are lost
    // with its end: encoded anyway, the copy would be rejected for the wrong reason at the end.
    const auto movie = readOrAbsent([&] { return MovieStructure::movieBox(source); });
    // Only a movie box found to be cut short refuses the source. When none comes back, the probe
    // alone decides.
    if (movie && movie->cutShort) throw JobProblems::Problem(JobProblems::unreadableSource(source, shownName));
    return probe;
}

JobOutcome VideoEncode::encode(const EncodeJob& job, const fs::path& source, MediaJobProcessor::Context& context,
                               const JobProcessing::UpdateFn& update, std::optional<VideoKind> kind,
                               const AfterSuccess& afterSuccess, std::stop_token stop) const {
    const ProbeResult probe = this->probe(source, stop, MediaJobProcessor::shownName(job));
    // Asked before compressedFolder(), so a refused source neither creates the folder nor takes an
    // output name.
    if (auto refused = refusal(job, probe)) return *refused;
    const fs::path wanted = compressedFolder(job) / outputName(source);
    // The path given back may differ from `wanted` when that name is taken. Both travel on as a
    // PlacedCopy, so the step after success can still move the copy to its first name.
    const auto decision = OutputPlanner::resolve(wanted, job.options.collisionPolicy, OutputPlanner::existsOnDisk);
    if (decision.kind == OutputPlanner::Decision::Kind::skip) {
        const std::string message = alreadyExists(decision.path);
        JobJournal::of(job).append(JobJournal::record(job, Journal::skipped, message));
        return JobOutcome::skipped(message);
    }
    const fs::path output = decision.path;
    // Set before the transcode starts, and the same path is handed to transcode(), so the context
    // names the file really being written if the run breaks off.
    context.partial = Transcoder::partialPath(output);
    if (update)
        update(JobUpdate{.stage = "Encoding", .fraction = 0.0, .outputPath = output.string(),
                         .partialPath = context.partial->string()});

    // Must stay ahead of the transcode: finish() passes it on as `placedSince`, and a later time
    // would miss "placing" lines this run has filed.
    const TimePoint started = Clock::now();
    ValidationReport report;
    try {
        TranscodeConfig config = settings(job);
        // settings() leaves the kind empty, so it has to be set before the transcoder is built
        // from this config.
        config.keeps = kind;
        // The source was probed above; the transcoder and its validator take that probe.
        Transcoder route = transcoder(job, config);
        route.sourceProbe = std::make_shared<const ProbeResult>(probe);
        report = route.transcode(
            source, output,
            [&update](const TranscodeProgress& p) {
                if (update) update(JobUpdate{.stage = p.message, .fraction = p.fraction});
            },
            stop, *context.partial);
    } catch (const AdaptiveQualityError& e) {
        // Only this kind of quality error means that the original should be kept. The others end
        // the job as failures.
        if (e.kind() != AdaptiveQualityError::Kind::keepOriginal) throw;
        return keepOriginalCopy(job, source, {output, wanted}, probe, context, update, afterSuccess, started, stop);
    }
    // No file is being written any more, so a failure in the steps below must not be tied to a
    // partial copy.
    context.partial.reset();
    const Done done{report, output, since(started), started};
    if (!report.errors.empty()) return rejected(job, done);
    return finish(job, done, {output, wanted}, afterSuccess, stop);
}

std::optional<JobOutcome> VideoEncode::refusal(const EncodeJob& job, const ProbeResult& probe) {
    // A missing picture fails the job, while excluded Dolby Vision below only skips it and files a
    // journal line.
    if (probe.width < 1 || probe.height < 1)
        return JobOutcome::failed(JobProblems::noResolution(MediaJobProcessor::shownName(job)));
    // Goes on when nothing would be lost, or when the user accepted the loss: a source that loses
    // Dolby Vision is still encoded if includeDolbyVision is on.
    if (!probe.losesDolbyVision() || job.options.includeDolbyVision) return std::nullopt;
    const std::string message = "Dolby Vision " + profileText(probe) + " cannot be kept and is excluded in Settings";
    JobJournal::of(job).append(JobJournal::record(job, Journal::skipped, message));
    return JobOutcome::skipped(message);
}

fs::path VideoEncode::compressedFolder(const EncodeJob& job) {
    const fs::path folder = job.options.compressedDirectory;
    std::error_code ec;
    // A folder that already exists is no error here. The error code form is used so that the
    // failure thrown below can name the folder.
    fs::create_directories(folder, ec);
    if (ec) throwFileError("create the folder", folder, ec.value());
    // An existing folder may still refuse writes, and this finds out before a long encode rather
    // than at its end.
    if (auto problem = JobProblems::unwritableFolder(folder)) throw JobProblems::Problem(*problem);
    return folder;
}

TranscodeConfig VideoEncode::settings(const EncodeJob& job) {
    TranscodeConfig config = job.profile.transcodeConfig(
        job.options.maxDurationDifference,
        job.options.writeSearchMarker ? std::optional<std::string>("Pressbloom") : std::nullopt);
    // Only a library clip has a date of its own in the library. For other sources the config keeps
    // what the profile gave it.
    if (job.source.isPhotos()) config.libraryCreationDate = job.snapshot.creationDate;
    return config;
}

Transcoder VideoEncode::transcoder(const EncodeJob& job, const TranscodeConfig& config) const {
    Transcoder route{tools, config, processor.governor()};
    // The output name was settled before the encode, and a file may have appeared there since.
    // Every policy but overwrite must therefore leave such a file alone at the moment of the move
    // too.
    route.placing = job.options.collisionPolicy == CollisionPolicy::overwrite ? Transcoder::Placing::replace
                                                                              : Transcoder::Placing::keepExisting;
    // The line of the move under way, voided when that move fails.
    auto filed = std::make_shared<Journal::Record>();
    // Both callbacks share `filed`, so notPlaced voids the very line written here. The pointer is
    // shared because the callbacks outlive this function; `job` is held by reference and must
    // outlive the returned transcoder.
    route.beforePlacing = [&job, filed](const fs::path& copy, const fs::path& output) {
        *filed = JobJournal::recordPlacing(job, copy, output);
    };
    route.notPlaced = [&job, filed](const fs::path&, const fs::path&) { JobJournal::unplace(job, {*filed}); };
    return route;
}

Journal::Record VideoEncode::rejectionLine(const EncodeJob& job, const ValidationReport& report) {
    Journal::Record line = JobJournal::record(job, Journal::validationFailed, std::nullopt);
    line.sourceSize = report.sourceSize;
    line.destinationSize = report.destinationSize;
    line.errors = report.errors;
    line.warnings = report.warnings;
    return line;
}

JobOutcome VideoEncode::rejected(const EncodeJob& job, const Done& done) {
    Journal::Record line = rejectionLine(job, done.report);
    // These two changes are made here and not in rejectionLine(), which the roads of library clips
    // may use as well.
    line.kind.reset();
    line.elapsedSeconds = done.elapsed;
    JobJournal::of(job).append(line);
    return JobOutcome::failed("Validation failed: " + joined(done.report.errors, "; ") +
                                  ". The rejected result is kept as " +
                                  Transcoder::rejectedPath(done.output).filename().string() + " for inspection.",
                              done.report.warnings);
}

JobOutcome VideoEncode::keepOriginalCopy(const EncodeJob& job, const fs::path& source, const PlacedCopy& planned,
                                         const ProbeResult& probe, MediaJobProcessor::Context& context,
                                         const JobProcessing::UpdateFn& update, const AfterSuccess& afterSuccess,
                                         TimePoint started, std::stop_token stop) const {
    PlacedCopy copy = planned;
    // A reference into `copy`: renaming the target below also changes what finish() receives.
    fs::path& target = copy.output;
    const std::string sourceExtension = Paths::extension(source.filename().native());
    // Case is ignored, so a source clip.MOV keeps the planned .mov name. A source clip.mp4 turns
    // clip__Pressbloom.mov into clip__Pressbloom.mp4, in both the output and the wanted name.
    if (asciiLowercased(sourceExtension) != asciiLowercased(Paths::extension(target.filename().native()))) {
        // The copy keeps the source's format, and its names that format's extension.
        for (fs::path* name : {&copy.output, &copy.wanted}) {
            *name = name->parent_path() / Paths::stem(name->filename().native());
            // += adds plain text to the name, where /= would start a new path component. A source
            // without an extension gives a copy without one.
            if (!sourceExtension.empty()) *name += "." + sourceExtension;
        }
        // encode() asked about the .mov name only, so the policy has to be applied again to the
        // new one.
        const auto decision = OutputPlanner::resolve(target, job.options.collisionPolicy, OutputPlanner::existsOnDisk);
        if (decision.kind == OutputPlanner::Decision::Kind::skip) return JobOutcome::skipped(alreadyExists(decision.path));
        target = decision.path;
    }
    if (update) update(JobUpdate{.stage = "Verifying a separate copy of the original", .outputPath = target.string()});
    if (auto failed = verifiedCopy(job, source, target, !probe.audioCodec.empty(), stop)) return *failed;
    ValidationReport report;
    report.warnings = {byteCopyWarning};
    // The transcoder threw and left no report, so this one is filled by hand. Its error list stays
    // empty, since verifiedCopy() has already returned any failure.
    report.sourceSize = probe.sizeBytes;
    report.destinationSize = PhotoEncoder::fileSize(target);
    context.partial.reset();
    // `started` is still the start of the encode, so the elapsed time includes the encodings that
    // were tried and given up.
    return finish(job, {report, target, since(started), started}, copy, afterSuccess, stop);
}

std::optional<JobOutcome> VideoEncode::verifiedCopy(const EncodeJob& job, const fs::path& source, const fs::path& target,
                                                    bool expectAudio, std::stop_token stop) {
    // The source is checked before a byte is copied, so one that does not decode leaves nothing at
    // the target.
    const auto problems = SystemMediaCheck::problems(source, expectAudio, stop);
    if (!problems.empty()) {
        const std::string text = joined(problems, "; ");
        JobJournal::of(job).append(JobJournal::record(job, Journal::validationFailed, text));
        return JobOutcome::failed("Validation failed: " + text);
    }
    const bool overwrite = job.options.collisionPolicy == CollisionPolicy::overwrite;
    // Stays empty until the finished copy is about to be moved, which lets the handler below tell
    // a failed write from a failed move.
    std::vector<Journal::Record> filed;
    try {
        Workspace::writeVerifiedCopy(source, target,
                                     overwrite ? Workspace::Destination::mayBeReplaced : Workspace::Destination::mustBeNew,
                                     stop, [&](const fs::path& copy) { filed.push_back(JobJournal::recordPlacing(job, copy, target)); });
    } catch (const std::exception& e) {
        // Once its line is filed, the copy fails only in its move.
        JobJournal::unplace(job, filed);
        // Rethrown as it came, so callers still see the original type of a failure that came
        // before the move.
        if (filed.empty()) throw;
        throw NotPlaced(target, e);
    }
    return std::nullopt;
}

JobOutcome VideoEncode::finish(const EncodeJob& job, Done done, const PlacedCopy& planned, const AfterSuccess& afterSuccess,
                               std::stop_token stop) const {
    PlacedCopy copy = planned;
    auto extras = afterSuccess ? afterSuccess(done.report, copy, stop) : MediaJobProcessor::SuccessExtras{};
    // The step after success may have moved the copy. Everything below must use its present path,
    // because ValidatedCopy::finish() checks the file found there.
    done.output = copy.output;
    // May add a warning to `extras`, so it has to run before the warnings are gathered below.
    const bool kept = ValidatedCopy::copyStays(job.options, extras, done.output);
    std::vector<std::string> warnings = done.report.warnings;
    warnings.insert(warnings.end(), extras.warnings.begin(), extras.warnings.end());

    // The original's size counts its companion files too: a 60 MB clip with 5 MB of companions is
    // recorded as 65 MB.
    auto result = ValidatedCopy::finish(job, {done.output, done.report.sourceSize + extras.companionBytes, done.report.destinationSize, done.elapsed,
                                              kept, std::move(warnings)},
                                        extras, done.started);
    result.actualEncoder = done.report.actualEncoder;
    return JobOutcome::completed(std::move(result));
}

} // namespace shrinkwell
