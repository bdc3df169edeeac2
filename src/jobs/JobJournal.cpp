#include "jobs/JobJournal.h"

namespace shrinkwell::JobJournal {

std::string itemKey(const EncodeJob& job) {
    return job.source.journalKey();
}

Journal of(const EncodeJob& job) { return Journal(job.options.journalPath); }

Journal::Record record(const EncodeJob& job, const std::string& status, std::optional<std::string> message,
                       TimePoint now) {
    Journal::Record line;
    line.timestamp = std::chrono::duration<double>(now.time_since_epoch()).count();
    line.status = status;
    line.message = std::move(message);
    line.assetIdentifier = itemKey(job);
    line.filename = job.snapshot.filename;
    line.kind = rawValue(job.kind.value_or(MediaKind::video));
    return line;
}

} // namespace shrinkwell::JobJournal
