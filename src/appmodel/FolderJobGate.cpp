#include "appmodel/FolderJobGate.h"

#include "runtime/Utf8.h"

namespace shrinkwell {

void FolderJobGate::setFolders(JobFolders folders) {
    std::lock_guard lock(mutex_);
    folders_ = std::move(folders);
}

std::string FolderJobGate::otherFolders(const std::string& queuedCompressed, const std::string& current) {
    if (queuedCompressed.empty())
        return "This job was stored without the folders it saves into. Use Retry to process it into the current "
               "folders, \u201C" + displayPath(current) + "\u201D for its copy.";
    return "This job was queued to save its copy in \u201C" + displayPath(queuedCompressed) +
           "\u201D, but the output folder in Settings is now \u201C" + displayPath(current) +
           "\u201D. Use Retry to process it into the current folders.";
}

JobOutcome FolderJobGate::process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) {
    JobFolders folders;
    {
        std::lock_guard lock(mutex_);
        folders = folders_;
    }
    if (!job.options.writesInto(folders))
        return JobOutcome::failed(otherFolders(job.options.compressedDirectory, folders.compressed));
    EncodeJob current = job;
    current.options.setFolders(folders);
    return processor_.process(current, update, std::move(stop));
}

} // namespace shrinkwell
