#pragma once
// JPEG thumbnails of files kept across launches. A file's entry is named after its thumbnail key,
// size and modification time, so an edited file simply gets a new entry. The folder is capped:
// after each write the least recently used entries go until it is back under the limit, so the
// entries of edited, moved or deleted files do not pile up for ever.
#include "platform/image/Bitmap.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace shrinkwell {

class ThumbnailDiskCache {
public:
    static constexpr std::int64_t defaultLimitBytes = 256LL * 1024 * 1024;

    explicit ThumbnailDiskCache(std::filesystem::path folder, std::int64_t limitBytes = defaultLimitBytes);

    // $XDG_CACHE_HOME/Shrinkwell/Thumbnails.
    static std::filesystem::path defaultFolder();

    // The entry name: the first 16 bytes of SHA-256("<key>|<size>|<mtime>") in hex, ".jpg". Size
    // and modification time come from the file's attributes; both are 0 when they cannot be read.
    static std::string entryName(const std::filesystem::path& file, const std::string& key);
    static std::string entryName(const std::string& key, std::int64_t size, double modificationSeconds);

    // The cached picture, or nothing when missing or unreadable. A hit counts as a use.
    std::optional<Bitmap> load(const std::string& name) const;
    // Writes the picture as JPEG (quality 80) atomically, creating the folder when needed, then
    // prunes. Failures only leave the entry missing.
    void store(const std::string& name, const Bitmap& image);
    // Removes the whole folder.
    void clear();

    const std::filesystem::path& folder() const { return folder_; }
    std::int64_t limitBytes() const { return limit_; }

private:
    void noteWritten(std::int64_t bytes);
    // Removes the least recently used entries past the limit; returns the bytes that remain.
    std::int64_t prune();

    std::filesystem::path folder_;
    std::int64_t limit_;
    std::mutex pruning_;
    std::int64_t total_ = -1; // bytes in the folder; -1 until scanned
};

} // namespace shrinkwell
