#include "appmodel/DeletionSummary.h"

#include "model/media/Format.h"

namespace shrinkwell {

namespace {

bool isPhotoKind(MediaKind kind) { return kind == MediaKind::photo || kind == MediaKind::livePhoto; }

} // namespace

DeletionSummary DeletionSummary::ofJobs(const std::vector<EncodeJob>& jobs) {
    DeletionSummary summary{.kind = Kind::originals};
    for (const auto& job : jobs) {
        ++(job.kind && isPhotoKind(*job.kind) ? summary.photos : summary.videos);
        summary.bytes += job.snapshot.sizeBytes;
    }
    return summary;
}

DeletionSummary DeletionSummary::ofItems(const std::vector<MediaItem>& items) {
    DeletionSummary summary{.kind = Kind::libraryItems};
    for (const auto& item : items) {
        ++(isPhotoKind(item.kind) ? summary.photos : summary.videos);
        summary.bytes += item.sizeBytes;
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
    return text;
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
    // Nothing is freed at once: the library purges Recently Deleted after 30 days.
    return text + " Recently Deleted keeps items for 30 days, and their space is freed only when they leave it.";
}

} // namespace shrinkwell
