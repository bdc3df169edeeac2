/*
 * Maps a status to the sentence and the disc a cell shows for it. The `help` that takes an item
 * lets an unreadable file answer first, then derives the copy's destination and whether the item
 * is itself a copy, and passes these to the `help` that holds the sentences. Nothing is stored
 * between calls.
 */
#include "appmodel/collection/MediaCellStatus.h"

#include "archive/OutputName.h"

namespace shrinkwell::MediaCellStatus {

// The flags matter only to some cases: the destination to a finished job, the other two to an item
// processed earlier.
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
        // Tested before the sentence below, which would call a copy an original that already has
        // one.
        if (isCompressedCopy) return "This is a compressed copy made by Pressbloom";
        return std::string("Processed earlier: Pressbloom already made a compressed copy of this ") +
               (isPhoto ? "photo" : "video");
    case Case::none:
    case Case::estimating: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, as the switch handles each of them.
    return std::nullopt;
}

std::optional<std::string> help(const StatusLabelKind& status, const MediaItem& item, bool importIntoLibrary,
                                bool isPhoto) {
    // Why the file could not be read outweighs what its status would say: nothing can be done with it.
    if (item.cannotBeRead()) return item.metadata.message;
    // Both conditions are needed: with importing on, a finished item that is a plain file is still
    // described as being in the Compressed folder.
    return help(status, importIntoLibrary && item.source.isPhotos(), OutputName::isCompressed(item.filename), isPhoto);
}

std::optional<std::string> unreadable(const MediaItem& item) {
    // The returned name is the text constant from the header, not the item's method of the same
    // name.
    if (item.cannotBeRead()) return cannotBeRead;
    return std::nullopt;
}

// Unlike `help`, this has an answer while estimating. A finished job and an item processed earlier
// share the green disc, so only the sentence tells them apart.
std::optional<TileMark> tileMark(const StatusLabelKind& status) {
    using Case = StatusLabelKind::Case;
    using Disc = TileMark::Disc;
    switch (status.value) {
    case Case::none: return std::nullopt;
    case Case::done:
    case Case::processedEarlier: return TileMark{"checkmark", Disc::green};
    case Case::failed: return TileMark{"xmark", Disc::red};
    case Case::skipped: return TileMark{"minus", Disc::dim};
    // A running job shows it runs; its progress is the row's.
    case Case::encoding: return TileMark{"arrow.triangle.2.circlepath", Disc::dim};
    case Case::queued: return TileMark{"clock", Disc::dim};
    case Case::cancelled: return TileMark{"stop.circle", Disc::dim};
    case Case::estimating: return TileMark{"gauge.with.dots.needle.33percent", Disc::dim};
    }
    return std::nullopt;
}

} // namespace shrinkwell::MediaCellStatus
