#pragma once
// What changed in the library since a stored token, without scanning again. Tokens are opaque bytes
// the caller keeps with its scan; an answer of none means the token can no longer be used (another
// library, a log pruned past it, no access) and the caller must scan the whole library again.
#include "library/browse/PhotoLibraryAccess.h"

#include <optional>
#include <string>

namespace shrinkwell::PhotoLibraryService {

// Absent without access.
std::optional<std::string> currentChangeToken();
std::optional<PhotoLibraryAccess::Changes> changes(const std::string& since);

} // namespace shrinkwell::PhotoLibraryService
