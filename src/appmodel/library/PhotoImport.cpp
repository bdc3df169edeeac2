/*
 * Runs one import at a time: start hands the paths to a worker, which plans, leaves out what the
 * library has and copies the rest in batches. The worker never touches phase_, progress_ or
 * summary_ itself; it posts to the main queue, and the posts change them and emit changed.
 * Progress goes through a shared Reporter that keeps only the newest value, the result through a
 * last post that calls finish. Cancelling only requests a stop, so the import counts as running
 * until that post arrives.
 */
#include "appmodel/library/PhotoImport.h"

#include "library/PhotoLibraryService.h"
#include "model/media/Format.h"
#include "platform/photos/ImportPlan.h"
#include "runtime/Error.h"

#include <mutex>
#include <utility>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {
// While the total is still 0 the fraction is 0, where 0.0 / 0.0 would give NaN.
double importFractionOf(const PhotoImport::Progress& progress) {
    return progress.total ? double(progress.done) / double(progress.total) : 0.0;
}
} // namespace

// Hands the worker's latest progress to the main thread, one post at a time: a fast reader must not
// flood the main queue with updates nobody sees.
struct PhotoImport::Reporter {
    explicit Reporter(MainQueueAnchor<PhotoImport>::Weak weak) : owner(std::move(weak)) {}

    MainQueueAnchor<PhotoImport>::Weak owner;
    std::mutex mutex;
    Phase phase = Phase::reading;
    Progress latest;
    // True from the moment a post is queued until the main thread copies the values out; meanwhile
    // report only overwrites phase and latest.
    bool posted = false;

    // self must be this object's own shared pointer: the post holds it, so the mutex and the
    // values outlive the worker's task.
    void report(Phase now, Progress progress, const std::shared_ptr<Reporter>& self) {
        {
            std::lock_guard lock(mutex);
            phase = now;
            latest = std::move(progress);
            if (std::exchange(posted, true)) return;
        }
        // The lock is held by neither side across a post or a repaint: the post wakes the main
        // thread, which takes the lock at once, and a worker preempted while holding it on a busy
        // machine held the window for 350 ms.
        owner.later([self](PhotoImport& import) {
            Phase phase;
            Progress latest;
            {
                std::lock_guard lock(self->mutex);
                // Cleared under the same lock that copies the values: an earlier report is in the
                // copy and a later one posts again, so the newest progress is not lost.
                self->posted = false;
                phase = self->phase;
                latest = self->latest;
            }
            // Without this check, a post that ran after the end of the import would set the phase
            // back to a running one.
            if (!import.isRunning()) return;
            import.phase_ = phase;
            import.progress_ = std::move(latest);
            import.changed.emit();
        });
    }
};

PhotoImport::PhotoImport(MainQueue& main, LibrarySource library)
    : library_(library ? std::move(library) : LibrarySource(PhotoLibraryService::sharedLibrary)), anchor_(main, *this) {}

// worker_ is the first member destroyed after this body, so the stop is requested here to let an
// import at work end early.
PhotoImport::~PhotoImport() {
    anchor_.release();
    stop_.request_stop();
}

void PhotoImport::start(std::vector<fs::path> paths) {
    if (isRunning()) return;
    // Reset before the early return below as well, or progressText would go on saying
    // "Cancelling…" from an earlier import.
    cancelRequested_ = false;
    progress_ = {};
    auto library = library_();
    if (!library || paths.empty()) {
        // Goes straight to finished and emits changed before start returns; no task reaches the
        // worker.
        finish({.error = library ? "Nothing was chosen to import."
                                 : "No library is open to import into. Choose a library folder or create a new library first."});
        return;
    }
    phase_ = Phase::reading;
    summary_ = {};
    changed.emit();
    auto reporter = std::make_shared<Reporter>(anchor_.weak());
    // A stop source that was asked to stop stays stopped, so each import needs a new one, set
    // before its token is taken below.
    stop_ = {};
    worker_.submit([reporter, library, paths = std::move(paths), stop = stop_.get_token()](std::stop_token) {
        // Declared outside the try so that the counts reached before a cancel or a failure still
        // get to finish.
        Summary summary;
        try {
            auto plan = photos::ImportPlan::make(
                paths,
                [&](std::size_t index, std::size_t count, const fs::path& file) {
                    reporter->report(Phase::reading, {index, count, file}, reporter);
                },
                stop);
            summary.skipped = plan.skipped;
            // Removes items from the plan, so toImport has to be read after it: 40 items with 2
            // already in the library leave 38.
            summary.alreadyIn = plan.leaveOutWhatIsIn(*library);
            summary.toImport = plan.items.size();
            const auto imported = [&](std::size_t done) {
                summary.imported = done;
                // With done items in, items[done] is the next one. After the last there is none,
                // and the empty path tells progressText that no file is at work.
                const fs::path next = done < plan.items.size() ? plan.items[done].mainFile : fs::path();
                reporter->report(Phase::importing, {done, plan.items.size(), next}, reporter);
            };
            plan.importInto(*library, {.progress = imported, .stop = stop, .batchSize = batchSize});
        } catch (const CancelledError&) {
            summary.cancelled = true;
        } catch (const std::exception& failure) {
            summary.error = failure.what();
        }
        // Sent after success, cancel and failure alike: only finish ends the running phase, and
        // start refuses while it lasts.
        reporter->owner.later([summary = std::move(summary)](PhotoImport& import) { import.finish(summary); });
    });
}

void PhotoImport::cancel() {
    // The flag makes a second cancel do nothing; the phase stays as it is until the worker's
    // summary arrives.
    if (!isRunning() || cancelRequested_) return;
    cancelRequested_ = true;
    stop_.request_stop();
    changed.emit();
}

void PhotoImport::finish(Summary summary) {
    phase_ = Phase::finished;
    summary_ = std::move(summary);
    changed.emit();
}

// With 2 done and a current file the count reads 3; with 6 of 6 done and no current file it stays
// 6 instead of 7.
std::string PhotoImport::progressText() const {
    if (cancelRequested_) return "Cancelling…";
    // Counted from one while a file is at work: "1 of 6" names the first.
    const auto of = Format::localeNumber(std::int64_t(progress_.done + (progress_.current.empty() ? 0 : 1))) + " of ";
    const auto total = std::int64_t(progress_.total);
    switch (phase_) {
    // A total of 0 means there is no count to show yet, so the text avoids "0 of 0".
    case Phase::reading: return total ? "Reading " + of + Format::files(total) + "…" : "Looking for photos and videos…";
    case Phase::importing: return "Importing " + of + Format::localeNumber(total) + "…";
    case Phase::idle:
    case Phase::finished: break;
    }
    return "";
}

double PhotoImport::progressFraction() const {
    // Reading is quick next to copying files in: it fills the first tenth of the bar.
    if (phase_ == Phase::reading) return 0.1 * importFractionOf(progress_);
    // Goes on from the 0.1 where reading ends: 19 of 38 items give 0.1 + 0.9 * 0.5 = 0.55.
    if (phase_ == Phase::importing) return 0.1 + 0.9 * importFractionOf(progress_);
    return phase_ == Phase::finished ? 1.0 : 0.0;
}

std::string PhotoImport::summaryTitle() const {
    if (summary_.error) return "Import Stopped";
    if (summary_.cancelled) return "Import Cancelled";
    return "Import Finished";
}

// At most one of the first sentences applies, with an error going before a cancel; the counts of
// items already in and of skipped files are added after any of them.
std::string PhotoImport::summaryText() const {
    const Summary& s = summary_;
    std::string text;
    const auto sentence = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (s.error) {
        sentence(*s.error);
        if (s.imported) sentence("Imported " + Format::items(std::int64_t(s.imported)) + " before that; what was imported stays in the library.");
    } else if (s.cancelled) {
        sentence("Imported " + Format::localeNumber(std::int64_t(s.imported)) + " of " + Format::items(std::int64_t(s.toImport)) +
                 " before the import was cancelled. What was imported stays in the library.");
    } else if (s.imported) {
        sentence("Imported " + Format::items(std::int64_t(s.imported)) + " into the library.");
    } else if (!s.alreadyIn) {
        // Not said when everything found was already in the library, as the next sentence explains
        // that case.
        sentence("There were no photos or videos to import.");
    }
    if (s.alreadyIn)
        sentence(Format::items(std::int64_t(s.alreadyIn)) + (s.alreadyIn == 1 ? " was" : " were") +
                 " already in the library and " + (s.alreadyIn == 1 ? "was" : "were") + " left out.");
    if (!s.skipped.empty())
        sentence(Format::localeNumber(std::int64_t(s.skipped.size())) + (s.skipped.size() == 1 ? " file was" : " files were") +
                 " skipped:");
    return text;
}

} // namespace shrinkwell
