/*
 * Retries the field copy for finished jobs on one worker thread. copyAgain runs on the main
 * thread: it marks the ids in copying_, takes copies of the eligible jobs and hands them to the
 * worker, which calls PhotosScripting for one job after another. Each result returns through the
 * anchor to record, which updates the queue and then the journal, and a last callback clears the
 * marks.
 */
#include "appmodel/FieldRecopy.h"

#include "jobs/JobJournal.h"
#include "model/settings/Keywords.h"

namespace shrinkwell {

FieldRecopy::FieldRecopy(MainQueue& main, QueueManager& queue, std::function<TimePoint()> now)
    : queue_(queue), now_(std::move(now)), anchor_(main, *this) {}

// Released before the members go, so a result the worker posts late finds no object to call.
FieldRecopy::~FieldRecopy() { anchor_.release(); }

std::vector<std::string> FieldRecopy::keywords(const EncodeJob& job) {
    return PhotosScripting::renamingLegacyKeyword(job.options.copyKeywords.value_or(PhotosScripting::defaultCopyKeywords));
}

// A copy with the source's own identifier is no separate asset, so it has nothing to receive.
bool FieldRecopy::wantsAnotherTry(const EncodeJob& job) {
    const auto& copy = job.result.importedAssetIdentifier;
    // An absent flag means the import never tried: there is nothing to try again.
    return job.run.status == JobStatus::completed && job.source.isPhotos() && copy && *copy != job.source.value &&
           job.result.fieldsCopied == false;
}

// A copy that ran but reported issues counts as not copied: one issue gives copied = false with
// that issue as the warning, so the job stays eligible.
FieldRecopy::Attempt FieldRecopy::attempt(TimePoint endedAt, const PhotosScripting::CopyResult& result) {
    Attempt made{.endedAt = endedAt};
    if (result.kind == PhotosScripting::CopyResult::Kind::failed) {
        if (auto warning = result.outcome.warning(fieldsNotCopiedWarning)) made.warnings.push_back(*warning);
        return made;
    }
    made.warnings = result.issues;
    made.copied = result.issues.empty();
    return made;
}

void FieldRecopy::copyAgain(const std::set<std::string>& ids) {
    // With a already in copying_, a request for a and b starts only b.
    std::set<std::string> fresh;
    for (const auto& id : ids)
        if (!copying_.contains(id)) fresh.insert(id);
    if (fresh.empty()) return;
    copying_.insert(fresh.begin(), fresh.end());
    copyingChanged.emit();

    // The jobs are copied here because the worker must not read the queue's list while the main
    // thread changes it.
    std::vector<EncodeJob> tried;
    for (const auto& job : queue_.jobs())
        if (fresh.contains(job.id) && wantsAnotherTry(job)) tried.push_back(job);
    worker_.submit([this, weak = anchor_.weak(), tried = std::move(tried), fresh](std::stop_token stop) {
        for (const auto& job : tried) {
            if (stop.stop_requested()) break;
            auto result = PhotosScripting::copyFields(job.source.value, *job.result.importedAssetIdentifier, keywords(job));
            auto made = attempt(now_(), result);
            weak.later([job, made](FieldRecopy& self) { self.record(job, made); });
        }
        // Posted after the last record, and for every id marked above, including those whose job
        // was not eligible or was passed over by a stop.
        weak.later([fresh](FieldRecopy& self) {
            for (const auto& id : fresh) self.copying_.erase(id);
            self.copyingChanged.emit();
        });
    });
}

void FieldRecopy::record(const EncodeJob& job, const Attempt& made) {
    queue_.setFieldsCopied(job.id, made.copied, made.warnings);
    Journal::Record line;
    line.timestamp = std::chrono::duration<double>(made.endedAt.time_since_epoch()).count();
    line.status = made.copied ? Journal::fieldsCopiedStatus : Journal::fieldsFailed;
    line.assetIdentifier = job.source.value;
    line.filename = job.snapshot.filename;
    line.importedAssetIdentifier = job.result.importedAssetIdentifier;
    line.fieldsCopied = made.copied;
    JobJournal::of(job).append(line);
}

} // namespace shrinkwell
