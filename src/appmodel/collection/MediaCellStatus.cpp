#include "appmodel/collection/MediaCellStatus.h"

namespace shrinkwell::MediaCellStatus {

std::optional<std::string> help(const StatusLabelKind& status, bool copyGoesToLibrary, bool isCompressedCopy,
                                bool isPhoto) {
    using Case = StatusLabelKind::Case;
    switch (status.value) {
    case Case::encoding: return "Compressing now";
    case Case::queued: return "Waiting in the queue";
    case Case::done:
        return std::string("Done: the compressed copy is ") +
               (copyGoesToLibrary ? "in the library, next to the original" : "in the Compressed folder");
    case Case::failed: return "Failed: the original is untouched";
    case Case::cancelled: return "Cancelled";
    case Case::skipped: return "Kept as is: the original stays untouched";
    case Case::processedEarlier:
        if (isCompressedCopy) return "This is a compressed copy made by Pressbloom";
        return std::string("Processed earlier: Pressbloom already made a compressed copy of this ") +
               (isPhoto ? "photo" : "video");
    case Case::none:
    case Case::estimating: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace shrinkwell::MediaCellStatus
