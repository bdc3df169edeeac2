#pragma once
// Saves all files of one original into the Originals folder under the user's layout, or reuses an
// earlier archive of exactly these files. One lock serialises every call in the process.
#include "model/settings/OriginalsLayout.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace shrinkwell::OriginalsStore {

// Whether the sources stay where they are (copy) or leave it (move).
enum class Transfer { copy, move };

// Archives `sources` (main file first, then companions such as a Live Photo's video or an edited
// rendering) under `root`. With a layout the files share one free stem in the layout's folders;
// without one each keeps its own name directly in `root`.
// `previousGroups` (complete earlier archives, newest first) and `previousOriginals` (single
// earlier archived files) are checked first: an intact, byte-equal earlier archive inside `root`
// is returned instead of making a new one (a move then removes the sources).
// Returns one path per source in order. Nothing is ever replaced; a failed copy or move undoes
// the steps before it in reverse order and throws Error.
// `beforePlacing` is told each file just before it takes its name in the archive (`file` is the
// very file that will be there: the source, or its finished copy), so that the caller can record
// it first; when it throws, the call fails as a failed move does.
using BeforePlacing = std::function<void(const std::filesystem::path& file, const std::filesystem::path& destination)>;
std::vector<std::filesystem::path> store(const std::vector<std::filesystem::path>& sources,
                                         const OriginalFacts& facts,
                                         const std::optional<OriginalsLayout>& layout,
                                         const std::filesystem::path& root, Transfer transfer,
                                         const std::vector<std::filesystem::path>& previousOriginals = {},
                                         const std::vector<std::vector<std::filesystem::path>>& previousGroups = {},
                                         const BeforePlacing& beforePlacing = {});

// The number for the `number` token in a folder: one more than the originals already in it
// (files that differ only in extension, an "edited" marker or letter case count once).
int64_t nextNumber(const std::filesystem::path& folder);

} // namespace shrinkwell::OriginalsStore
