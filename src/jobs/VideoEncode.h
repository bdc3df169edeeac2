#pragma once
// The encode of one video job whose original is on disk: output name, transcode with validation,
// a byte-for-byte copy when no encoding is smaller, the after-success step and the outcome.
#include "jobs/MediaJobProcessor.h"
#include "model/media/ProbeResult.h"
#include "model/media/VideoKind.h"
#include "queue/Journal.h"
#include "tools/Toolchain.h"
#include "video/transcode/Transcoder.h"
#include "video/transcode/ValidationReport.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace shrinkwell {

struct VideoEncode {
    const MediaJobProcessor& processor;
    Toolchain tools;

    // Where a good copy is, and the name planned for it first, which it was not given because a
    // file held that name then.
    struct PlacedCopy {
        std::filesystem::path output;
        std::filesystem::path wanted;
    };
    // What happens once a copy passed validation (saving the original, an import); given the
    // report and the copy, which it may move to its first name (then naming it there). May throw;
    // its failure ends the job through handle().
    using AfterSuccess = std::function<MediaJobProcessor::SuccessExtras(const ValidationReport& report, PlacedCopy& copy,
                                                                        std::stop_token stop)>;

    // "<stem>__Pressbloom.mov": the copy's name for a source's file name.
    static std::string outputName(const std::filesystem::path& source);
    static constexpr const char* byteCopyWarning =
        "Saved a byte-for-byte copy in the original format. Every tested encoding was larger. Space saved: 0 bytes.";

    // Encodes `source` into the job's Compressed folder keeping `kind`. Returns the outcome or
    // throws; the context names the partial copy while it is written.
    JobOutcome encode(const EncodeJob& job, const std::filesystem::path& source, MediaJobProcessor::Context& context,
                      const JobProcessing::UpdateFn& update, std::optional<VideoKind> kind,
                      const AfterSuccess& afterSuccess, std::stop_token stop) const;

    // The steps the roads of library clips share with this one.
    // The job's transcode settings: its profile's, the search marker, the library's date; no kind kept.
    static TranscodeConfig settings(const EncodeJob& job);
    // A transcoder with these settings that replaces a file at the output only under the job's
    // policy that overwrites.
    Transcoder transcoder(const EncodeJob& job, const TranscodeConfig& config) const;
    // The probe of a source, a source that cannot be read as a video told in plain words, naming
    // it `shownName` when given (the user's name for our exported work copy).
    ProbeResult probe(const std::filesystem::path& source, std::stop_token stop, const std::string& shownName = {}) const;
    // The job's Compressed folder, made when missing; throws when we may not write into it.
    static std::filesystem::path compressedFolder(const EncodeJob& job);
    // "<name> already exists in the output folder".
    static std::string alreadyExists(const std::filesystem::path& existing);
    // The "validation_failed" line of a rejected copy: its sizes, errors and warnings.
    static Journal::Record rejectionLine(const EncodeJob& job, const ValidationReport& report);
    // When `source` decodes, copies it byte for byte to `target` (replacing a file there only under
    // the overwrite policy) and gives none; else files the problems and gives the failed outcome.
    static std::optional<JobOutcome> verifiedCopy(const EncodeJob& job, const std::filesystem::path& source,
                                                  const std::filesystem::path& target, bool expectAudio,
                                                  std::stop_token stop);

private:
    struct Done {
        ValidationReport report;
        std::filesystem::path output;
        Seconds elapsed{0};
        TimePoint started; // before the copy was moved into place
    };
    // Why the probed source is not encoded at all (no picture, Dolby Vision excluded), or none.
    static std::optional<JobOutcome> refusal(const EncodeJob& job, const ProbeResult& probe);
    static JobOutcome rejected(const EncodeJob& job, const Done& done);
    JobOutcome keepOriginalCopy(const EncodeJob& job, const std::filesystem::path& source, const PlacedCopy& planned,
                                const ProbeResult& probe,
                                MediaJobProcessor::Context& context, const JobProcessing::UpdateFn& update,
                                const AfterSuccess& afterSuccess, TimePoint started, std::stop_token stop) const;
    // Runs the step after success on the copy of `done` and records the outcome where the copy ends up.
    JobOutcome finish(const EncodeJob& job, Done done, const PlacedCopy& planned, const AfterSuccess& afterSuccess,
                      std::stop_token stop) const;
};

} // namespace shrinkwell
