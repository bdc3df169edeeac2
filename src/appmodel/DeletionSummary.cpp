#include "appmodel/DeletionSummary.h"

#include "model/media/Format.h"

#include <algorithm>
#include <map>
#include <optional>

namespace shrinkwell {

namespace {

bool isPhotoKind(MediaKind kind) { return kind == MediaKind::photo || kind == MediaKind::livePhoto; }

// Names the confirmation lists before it counts the rest.
constexpr std::size_t namedFiles = 5;

// The file of the job's original that its copy leaves out and no archive holds: a RAW pair's
// second file, when the run kept no originals. None when the copy carries everything or Originals has it.
std::optional<std::string> lostFileOf(const EncodeJob& job) {
    if (job.snapshot.hasRAWPair != true || job.result.originalPath || job.result.originalPaths) return std::nullopt;
    // A job queued before the name was kept still says which item the file belongs to.
    return job.snapshot.alternateFilename.value_or("the second file of " + job.snapshot.filename + "\u2019s RAW pair");
}

// "A.DNG, B.DNG and 3 more files", "A.DNG".
std::string namesOf(const std::vector<std::string>& files) {
    const std::size_t named = std::min(files.size(), namedFiles);
    std::string text;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) text += i + 1 == named && named == files.size() ? " and " : ", ";
        text += files[i];
    }
    if (const std::size_t more = files.size() - named; more > 0)
        text += " and " + Format::localeNumber(static_cast<std::int64_t>(more)) + (more == 1 ? " more file" : " more files");
    return text;
}

} // namespace

DeletionSummary DeletionSummary::ofJobs(JobsView jobs) {
    DeletionSummary summary{.kind = Kind::originals};
    for (const auto& job : jobs) {
        ++(job.kind && isPhotoKind(*job.kind) ? summary.photos : summary.videos);
        summary.bytes += job.originalBytes();
        if (auto lost = lostFileOf(job)) summary.lostFiles.push_back(std::move(*lost));
    }
    return summary;
}

std::vector<std::string> DeletionSummary::lostFilesOfItems(JobsView jobs, const std::set<std::string>& identifiers) {
    // Several jobs may have copied one item (Compress Again): its file is lost only when none of them
    // left it in Originals.
    std::vector<std::string> order;
    std::map<std::string, std::optional<std::string>> lost;
    for (const auto& job : jobs) {
        if (!job.source.isPhotos() || !identifiers.contains(job.source.value) || !job.result.importedAssetIdentifier) continue;
        auto file = lostFileOf(job);
        auto [at, first] = lost.try_emplace(job.source.value, file);
        if (first) order.push_back(job.source.value);
        if (!file) at->second.reset();
    }
    std::vector<std::string> files;
    for (const auto& identifier : order)
        if (const auto& file = lost[identifier]) files.push_back(*file);
    return files;
}

DeletionSummary DeletionSummary::ofItems(const std::vector<MediaItem>& items) {
    DeletionSummary summary{.kind = Kind::libraryItems};
    for (const auto& item : items) {
        ++(isPhotoKind(item.kind) ? summary.photos : summary.videos);
        summary.bytes += item.originalBytes();
    }
    return summary;
}

std::string DeletionSummary::title() const {
    const std::string number = Format::localeNumber(count());
    if (kind == Kind::originals)
        return count() == 1 ? "Move the Original to Recently Deleted?" : "Move " + number + " Originals to Recently Deleted?";
    const bool mixed = photos > 0 && videos > 0;
    const std::string noun = mixed ? "Item" : videos > 0 ? "Video" : "Photo";
    if (count() == 1) return "Delete This " + noun + " from the Library?";
    return "Delete " + number + " " + noun + "s from the Library?";
}

std::string DeletionSummary::movedText() const {
    const bool one = count() == 1;
    std::string text = "Moved " + (kind == Kind::originals ? Format::localeNumber(count()) + (one ? " original" : " originals")
                                                           : Format::photosAndVideos(photos, videos));
    if (bytes >= 1) text += " \u00b7 " + Format::byteCount(bytes);
    // The move at the end of a run asks nothing first: its note is where such a file is named.
    if (!lostFiles.empty()) text += ". " + lostFilesSentence(lostFiles);
    return text;
}

std::string DeletionSummary::lostFilesSentence(const std::vector<std::string>& files) {
    if (files.empty()) return {};
    return "No copy carries " + namesOf(files) +
           (files.size() == 1 ? ", and Originals does not keep it: it is gone for good once it leaves"
                              : ", and Originals does not keep them: they are gone for good once they leave") +
           " Recently Deleted.";
}

std::string DeletionSummary::message() const {
    const bool one = count() == 1;
    std::string what = Format::photosAndVideos(photos, videos);
    if (bytes >= 1) what += " (" + Format::byteCount(bytes) + ")";
    std::string text = kind == Kind::originals ? (one ? "The original of " : "The originals of ") + what : what;
    text += one ? " goes" : " go";
    text += " to Recently Deleted in the library.";
    if (kind == Kind::originals)
        text += one ? " Its checked copy stays in the library." : " Their checked copies stay in the library.";
    if (!lostFiles.empty()) text += " " + lostFilesSentence(lostFiles);
    // Nothing is freed at once: the library purges Recently Deleted after 30 days.
    return text + " Recently Deleted keeps items for 30 days, and their space is freed only when they leave it.";
}

} // namespace shrinkwell
