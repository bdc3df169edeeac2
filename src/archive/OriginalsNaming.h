#pragma once
// Turns an originals layout and the facts of one original into folder names and a file-name stem
// that every file system accepts, and plans the editor's preview of a layout.
#include "model/settings/OriginalsLayout.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::OriginalsNaming {

inline constexpr size_t folderNameMaxBytes = 120;
inline constexpr size_t stemMaxBytes = 200;

// The token's text for these facts, or none. `number` below 1 counts as 1.
std::optional<std::string> value(NameToken token, const OriginalFacts& facts, int64_t number);

// The template's text; a separator beside an empty token disappears with it, and the first
// date token of an undated original stands in as "Undated". May be empty.
std::string render(const NameTemplate& nameTemplate, const OriginalFacts& facts, int64_t number);

// A name safe for any file system: NFC, no path or reserved characters, no control characters,
// no leading dots, no trailing dots or spaces, at most maxBytes of UTF-8 cut between characters.
// Invalid UTF-8 comes out replaced. May be empty.
std::string sanitize(std::string_view text, size_t maxBytes);

// Folder names, outermost first; a folder that renders empty gets a name from its first token.
std::vector<std::string> folderComponents(const OriginalsLayout& layout, const OriginalFacts& facts);

// The file-name stem; never empty.
std::string stem(const OriginalsLayout& layout, const OriginalFacts& facts, int64_t number);

// The stem, or the stem with " 2", " 3"... added, whose file names (one per extension) are all free.
std::string freeStem(const std::string& stem, const std::vector<std::string>& extensions,
                     const std::function<bool(const std::string& fileName)>& isTaken);

// The file name of a stem with an extension; an empty extension gives the stem alone.
std::string fileName(const std::string& stem, const std::string& extension);

// Where each sample would go: numbered per folder in order, never two names alike in a folder
// regardless of case.
std::vector<OriginalsLayout::Planned> plan(const OriginalsLayout& layout,
                                           const std::vector<OriginalsLayout::Sample>& samples);

} // namespace shrinkwell::OriginalsNaming
