/*
 * Compares a job's stored folders with the current ones before passing it to the wrapped
 * processor. A mismatch ends the job as failed with a sentence from otherFolders; a match runs a
 * copy of the job that carries the current folders. The folders are shared between threads and
 * read or replaced only under the mutex.
 */
#include "appmodel/FolderJobGate.h"

#include "runtime/Utf8.h"

#include <functional>

namespace shrinkwell {

void FolderJobGate::setFolders(JobFolders folders) {
    std::lock_guard lock(mutex_);
    folders_ = std::move(folders);
}

std::string FolderJobGate::otherFolders(const JobOptions& queued, const JobFolders& current) {
    const auto quoted = [](const std::string& folder) { return "\u201C" + displayPath(folder) + "\u201D"; };
    if (queued.compressedDirectory.empty())
        return "This job was stored without the folders it saves into. Use Retry to process it into the current "
               "folders, " + quoted(current.compressed) + " for its copy.";
    // The one folder that differs is the one a copy with the others set to the current ones still has.
    const auto onlyDiffers = [&](const std::function<void(JobOptions&)>& keepOne) {
        // Tests one folder by setting all to the current ones and putting only that one back. If
        // only the originals folder changed, the first test still writes into the current folders,
        // the second does not, and the sentence names the originals folder.
        JobOptions alone = queued;
        alone.setFolders(current);
        keepOne(alone);
        return !alone.writesInto(current);
    };
    std::string differs;
    if (onlyDiffers([&](JobOptions& o) { o.compressedDirectory = queued.compressedDirectory; }))
        differs = "save its copy in " + quoted(queued.compressedDirectory) + ", but the output folder in Settings is now " +
                  quoted(current.compressed);
    else if (onlyDiffers([&](JobOptions& o) { o.originalsDirectory = queued.originalsDirectory; }))
        differs = "keep its original in " + quoted(queued.originalsDirectory) + ", but the Originals folder is now " +
                  quoted(current.originals);
    else
        differs = "do its work in " + quoted(queued.temporaryDirectory.value_or("")) + ", but the work folder is now " +
                  quoted(current.temporary);
    return "This job was queued to " + differs + ". Use Retry to process it into the current folders.";
}

JobOutcome FolderJobGate::process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) {
    JobFolders folders;
    {
        // Only the copying is locked, so a change of settings never waits for a running job, and
        // this job keeps one consistent set to its end.
        std::lock_guard lock(mutex_);
        folders = folders_;
    }
    if (!job.options.writesInto(folders))
        return JobOutcome::failed(otherFolders(job.options, folders));
    // The caller's job is const and keeps its stored options; only the copy gets the current
    // folders.
    EncodeJob current = job;
    current.options.setFolders(folders);
    return processor_.process(current, update, std::move(stop));
}

} // namespace shrinkwell
