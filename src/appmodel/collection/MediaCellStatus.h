#pragma once
// The sentence that explains a media cell's status where the user points at it, and the mark a
// tile shows for it.
#include "model/media/MediaItem.h"
#include "model/media/StatusLabelKind.h"

#include <optional>
#include <string>

namespace shrinkwell::MediaCellStatus {

// None without a status and while estimating. `copyGoesToLibrary`: a finished copy was imported into
// the library next to its original rather than kept in the Compressed folder.
std::optional<std::string> help(const StatusLabelKind& status, bool copyGoesToLibrary, bool isCompressedCopy,
                                bool isPhoto);
// The same for `item`'s cell: a library item's copy goes into the library when copies are imported,
// and a file named as one of our copies is a copy itself. A file that could not be read gets the
// sentence why, whatever its status.
std::optional<std::string> help(const StatusLabelKind& status, const MediaItem& item, bool importIntoLibrary,
                                bool isPhoto);

// "Cannot be read" for a file that could not be read, none for any other. A row says it in its Status
// column in place of its status, which shows at every width, and in a badge after its name where the
// name column has room.
std::optional<std::string> unreadable(const MediaItem& item);
inline constexpr const char* cannotBeRead = "Cannot be read";

// The disc in a tile's corner: its symbol and colour. None without a status.
struct TileMark {
    enum class Disc { green, red, dim };
    std::string symbol;
    Disc disc = Disc::dim;
    bool operator==(const TileMark&) const = default;
};
std::optional<TileMark> tileMark(const StatusLabelKind& status);

} // namespace shrinkwell::MediaCellStatus
