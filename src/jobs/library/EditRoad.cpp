/*
 * Settles how a copy that carries an edit ends: skipped, given a free name, rejected or put in
 * place. Planning can end in a skip, so its caller must look at which alternative came back before
 * encoding. Skips and rejections also clean up the job's work files and file a journal line, while
 * putting a file in place touches neither the context nor the journal.
 */
#include "jobs/library/EditRoad.h"

#include "jobs/JobJournal.h"
#include "jobs/library/EditedCopyFinish.h"
#include "runtime/AtomicFile.h"
#include "runtime/Text.h"

#include <system_error>

namespace shrinkwell::EditRoad {

namespace fs = std::filesystem;

JobOutcome skip(const EncodeJob& job, const MediaJobProcessor::Context& context, const std::string& reason) {
    JobJournal::of(job).append(JobJournal::record(job, Journal::skipped, reason));
    MediaJobProcessor::cleanUp(context, false);
    return JobOutcome::skipped(reason);
}

std::variant<fs::path, JobOutcome> planCopy(const EncodeJob& job, const MediaJobProcessor::Context& context,
                                            const fs::path& wanted, const EditExport& exported, const OutputPlanner::Beside& more) {
    // Every file the copy may leave beside itself is named with it, so none replaces a file of another.
    const OutputPlanner::Beside beside = [&](const fs::path& output) {
        // Starts from the road's own names and adds those of the edit files; a resource that gets
        // no edit file name adds nothing.
        auto names = more(output);
        for (const auto& resource : exported.resources)
            if (auto name = EditedCopyFinish::editFileName(output, resource.type, resource.path)) names.push_back(*name);
        return names;
    };
    const auto decision = OutputPlanner::resolve(wanted, job.options.collisionPolicy, OutputPlanner::existsOnDisk, beside);
    // The message gives the file name alone, which may be that of a file beside the copy and not
    // of the copy itself.
    if (decision.kind == OutputPlanner::Decision::Kind::skip)
        return skip(job, context, decision.path.filename().string() + " already exists in the output folder");
    return decision.path;
}

JobOutcome reject(const EncodeJob& job, MediaJobProcessor::Context& context, const fs::path& output,
                  const std::string& rejectedExtension, Journal::Record line, const std::vector<std::string>& problems,
                  const std::string& what) {
    auto rejected = output;
    rejected.replace_extension(rejectedExtension);
    std::error_code ignored;
    fs::remove(rejected, ignored);
    if (context.partial) fs::rename(*context.partial, rejected, ignored);
    // Reset before the clean-up, so that the context no longer lists the file just set aside as a
    // work file.
    context.partial.reset();
    MediaJobProcessor::cleanUp(context, false);
    // The caller's line already holds its measurements; only the problems are added here.
    line.errors = problems;
    JobJournal::of(job).append(line);
    return JobOutcome::failed("Validation failed: " + joined(problems, "; ") + ". The original is untouched; the rejected " +
                              what + " is kept as " + rejected.filename().string() + " for inspection.");
}

void putInPlace(const fs::path& from, const fs::path& output, CollisionPolicy policy, bool copy) {
    // The old file is removed first because both calls below refuse to replace one. The removal's
    // own error is ignored: if the file is still there, the copy or move fails.
    if (policy == CollisionPolicy::overwrite) {
        std::error_code ignored;
        fs::remove(output, ignored);
    }
    if (copy) AtomicFile::copyNoReplace(from, output);
    else AtomicFile::moveNoReplace(from, output);
}

} // namespace shrinkwell::EditRoad
