/*
 * Words the list of completed jobs: its subtitle and savings, the offer to move originals out of
 * the library, and the warnings before clearing, removing or moving. canDeleteOriginal() decides
 * which originals are offered and which ones the removal warning counts, so the two follow the
 * same rule. The functions change nothing themselves; they return texts, copies of jobs or a
 * reduced selection for the caller to act on.
 */
#include "appmodel/jobs/CompletedTexts.h"

#include "appmodel/jobs/JobList.h"
#include "model/media/Format.h"
#include "runtime/Numbers.h"

#include <algorithm>

namespace shrinkwell {

namespace CompletedTexts {

namespace {

// A negative fraction is shown as zero, so no text speaks of a negative share.
std::string percent(double fraction) { return percentText(std::max(0.0, fraction)); }

std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return count == 1 ? one : many;
}

} // namespace

std::string subtitle(const JobList& completed) {
    if (completed.count() == 0) return "";
    // Each job that is not a photo counts as a video: 5 jobs with 2 photos give 2 photos and 3
    // videos.
    return Format::photosAndVideos(completed.photoCount(), completed.count() - completed.photoCount());
}

Summary summary(const QueueManager::Statistics& stats) {
    // Negative when the copies are larger than the originals. The fraction and the text below each
    // guard against that on their own.
    const std::int64_t saved = stats.originalBytes - stats.compressedBytes;
    // Testing the original size first avoids dividing by zero on an empty list. For 1000 bytes
    // before and 400 now, saved is 600, the fraction 0.6 and remainingFraction 0.4. If the copies
    // grew, the fraction is 0 and remainingFraction stays at 1.
    const double fraction = stats.originalBytes < 1 ? 0 : double(std::max<std::int64_t>(0, saved)) / double(stats.originalBytes);
    Summary summary;
    summary.saved = saved >= 1 ? Format::byteCount(saved) : "0 B";
    summary.smaller = percent(fraction) + " smaller";
    summary.info = Format::items(stats.count) + ": " + Format::bytes(stats.originalBytes) + " before, " +
                   Format::bytes(stats.compressedBytes) + " now. Counted from completed, verified jobs on this list.";
    summary.remainingFraction = 1 - fraction;
    return summary;
}

// An empty selection means the whole list, not nothing. The result holds copies in list order, so
// it stays usable when the list changes afterwards.
std::vector<EncodeJob> deletableOriginals(JobsView completed, const std::set<std::string>& selection) {
    std::vector<EncodeJob> deletable;
    for (const auto& job : completed)
        if (job.canDeleteOriginal() && (selection.empty() || selection.count(job.id))) deletable.push_back(job);
    return deletable;
}

std::string originalsBarText(std::size_t count, bool selected) {
    return std::to_string(count) + (selected ? " selected " : " ") + plural(count, "original", "originals") +
           " can leave the library";
}

std::string originalsBarButton(std::size_t count, bool selected) {
    return "Move " + std::to_string(count) + (selected ? " Selected " : " ") + plural(count, "Original", "Originals") +
           " to Recently Deleted\u2026";
}

std::string clearMessage(std::int64_t savedBytes, std::size_t originalsLeft) {
    std::string text = "The completed jobs leave this list, and the \u201c" +
                       (savedBytes >= 1 ? Format::byteCount(savedBytes) : std::string("0 B")) +
                       " saved\u201d total starts again from zero. Nothing is deleted from the library or from disk.";
    // With no originals left, neither branch adds a paragraph and the message ends after its first
    // part.
    if (originalsLeft == 1)
        text += "\n\n1 original is still in the library. After clearing, Pressbloom can no longer move it to "
                "Recently Deleted for you.";
    else if (originalsLeft >= 2)
        text += "\n\n" + Format::localeNumber(static_cast<std::int64_t>(originalsLeft)) +
                " originals are still in the library. After clearing, Pressbloom can no longer move them to "
                "Recently Deleted for you.";
    return text;
}

// Expects non-null pointers, since each job is dereferenced. The text is empty when no original is
// left to move, even if some of the removed jobs failed or were cancelled.
std::string removalWarning(const std::vector<const EncodeJob*>& removed) {
    const auto left = std::count_if(removed.begin(), removed.end(), [](const EncodeJob* job) { return job->canDeleteOriginal(); });
    if (left == 0) return "";
    // A job that did not finish takes what it left unfinished with it as it leaves the list.
    const bool unfinished = std::any_of(removed.begin(), removed.end(), [](const EncodeJob* job) {
        return job->run.status == JobStatus::failed || job->run.status == JobStatus::cancelled;
    });
    // One failed or cancelled job among the removed ones is enough for this wording, because
    // saying that nothing is deleted from disk would then be untrue.
    const std::string after = unfinished ? " The copies the failed jobs left unfinished in Compressed and the exports kept "
                                           "for them in Temp are deleted. Nothing in the library changes."
                                         : " Nothing is deleted from the library or from disk.";
    if (left == 1)
        return "1 of these originals is still in the library. After removing its job, Pressbloom can no longer move it "
               "to Recently Deleted for you." + after;
    return Format::localeNumber(left) +
           " of these originals are still in the library. After removing their jobs, Pressbloom can no longer move "
           "them to Recently Deleted for you." + after;
}

// count is the number of originals in the request, and withoutCopy holds those whose copy is gone.
// The headline and moveAnyway speak of the former, the warning and consequence of the latter.
MissingCopies missingCopies(std::size_t count, JobsView withoutCopy) {
    MissingCopies texts;
    const std::size_t w = withoutCopy.size();
    texts.headline = count == 1 ? "Move 1 original to Recently Deleted"
                                : "Move " + std::to_string(count) + " originals to Recently Deleted";
    texts.warning = w == 1 ? "The copy of 1 clip is no longer in the library"
                           : "The copies of " + std::to_string(w) + " clips are no longer in the library";
    // Lists at most five names. With seven jobs, the five names are followed by " and 2 more";
    // with exactly five, nothing is added.
    for (std::size_t i = 0; i < std::min<std::size_t>(w, 5); ++i)
        texts.names += (i ? ", " : "") + withoutCopy[i].snapshot.filename;
    if (w >= 6) texts.names += " and " + std::to_string(w - 5) + " more";

    // Counts the jobs that recorded a path for a kept original. The consequence depends on it,
    // because for the others moving the original leaves no version on disk.
    const auto kept = static_cast<std::size_t>(std::count_if(withoutCopy.begin(), withoutCopy.end(),
                                                             [](const EncodeJob& job) { return job.result.originalPath.has_value(); }));
    if (w == 1)
        texts.consequence = kept == 1 ? "Its original is the last version in your library. If you move it to Recently "
                                        "Deleted, the clip leaves the library; the original stays in the Originals "
                                        "folder on disk."
                                      : "Its original is the last version in your library. If you move it to Recently "
                                        "Deleted, the clip leaves the library, and its original is not kept on disk.";
    else
        texts.consequence = "Their originals are the last version in your library. If you move them to Recently "
                            "Deleted, the clips leave the library; " +
                            (kept == w   ? std::string("their originals stay in the Originals folder on disk.")
                             : kept == 0 ? std::string("their originals are not kept on disk.")
                                         : "only " + std::to_string(kept) + " of their originals are kept on disk.");

    // Both numbers are unsigned, so a plain subtraction would wrap to a huge value if w were
    // larger than count. For 5 originals with 2 copies missing, the button offers "Move Only 3
    // With a Copy".
    const std::size_t withCopy = count > w ? count - w : 0;
    // When no original has a copy, moveWithCopy is left unset, so only moveAnyway gets a text.
    if (withCopy == 1) texts.moveWithCopy = "Move Only 1 With a Copy";
    else if (withCopy > 1) texts.moveWithCopy = "Move Only " + std::to_string(withCopy) + " With a Copy";
    texts.moveAnyway = count == 1 ? "Move Anyway" : "Move All " + std::to_string(count) + " Anyway";
    return texts;
}

} // namespace CompletedTexts

// Drops ids that the list no longer holds: {"a", "b"} becomes {"a"} once "b" is gone. The set is
// taken by value, so the caller must store the returned one; its own is not changed. This matters
// because deletableOriginals() matches nothing for a selection that holds only stale ids, while an
// empty one selects the whole list.
std::set<std::string> prunedSelection(std::set<std::string> selection, const std::function<bool(const std::string&)>& listed) {
    std::erase_if(selection, [&](const std::string& id) { return !listed(id); });
    return selection;
}

} // namespace shrinkwell
