#pragma once
// The sentence that explains a media cell's status where the user points at it.
#include "model/media/StatusLabelKind.h"

#include <optional>
#include <string>

namespace shrinkwell::MediaCellStatus {

// None without a status and while estimating. `copyGoesToLibrary`: a finished copy was imported into
// the library next to its original rather than kept in the Compressed folder.
std::optional<std::string> help(const StatusLabelKind& status, bool copyGoesToLibrary, bool isCompressedCopy,
                                bool isPhoto);

} // namespace shrinkwell::MediaCellStatus
