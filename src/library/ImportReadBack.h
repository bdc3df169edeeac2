#pragma once
// Reading back what the library stored for an imported copy: its facts, to compare with the plan,
// and its edit, to compare with what was sent. Nothing here throws: a copy that cannot be found is
// absent, sizes the library does not give are -1.
#include "library/PhotoEditTransfer.h"
#include "library/PhotosImport.h"
#include "library/PollClock.h"

#include <optional>
#include <string>

namespace shrinkwell::PhotoLibraryService {

// Absent when no asset has that identifier.
std::optional<PhotosImport::Imported> importedFacts(const std::string& identifier);
// Waits (polling every 0.5 s, for at most `timeout`) until the copy shows as edited, then reads its
// resources and its edit data from this computer only. Absent when the copy is gone.
std::optional<PhotoEditTransfer::Stored> storedEdit(const std::string& identifier, Seconds timeout,
                                                    PollClock& clock = PollClock::system());

} // namespace shrinkwell::PhotoLibraryService
