/*
 * Keeps thumbnails as JPEG files in one folder and holds that folder near a byte limit. Callers
 * get a name from entryName(), try load(), and on a miss make the picture and pass it to store()
 * under the same name. A successful store goes through noteWritten(), which keeps a running total
 * and calls prune() when a scan is due. `pruning_` guards the total and the scans; loading and
 * writing files happen outside it.
 */
#include "appmodel/thumbnails/ThumbnailDiskCache.h"

#include "platform/image/ImagePreview.h"
#include "platform/image/JpegEncoder.h"
#include "runtime/AtomicFile.h"
#include "runtime/HomeFolder.h"
#include "runtime/Sha256.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace shrinkwell {

namespace fs = std::filesystem;

namespace {

// Shortest text that reads back to the same double, always with a fractional part.
std::string secondsText(double seconds) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 12 comes out as "12" and becomes "12.0", while 1700000000 comes out as "1.7e+09" and is left
    // alone. The n covers inf and nan. The text is hashed into entry names, so a change of format
    // would orphan the existing entries.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

} // namespace

ThumbnailDiskCache::ThumbnailDiskCache(fs::path folder, std::int64_t limitBytes)
    : folder_(std::move(folder)), limit_(limitBytes) {}

fs::path ThumbnailDiskCache::defaultFolder() { return cacheFolder() / "Shrinkwell" / "Thumbnails"; }

std::string ThumbnailDiskCache::entryName(const std::string& key, std::int64_t size, double modificationSeconds) {
    const std::string text = key + "|" + std::to_string(size) + "|" + secondsText(modificationSeconds);
    const Sha256Digest digest = sha256(text);
    // Half of the 32-byte digest gives 32 hex digits. The extension matters to prune(), which
    // passes over files without it.
    return toHex(digest.data(), 16) + ".jpg";
}

std::string ThumbnailDiskCache::entryName(const fs::path& file, const std::string& key) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return entryName(key, 0, 0.0);
    // Around today's dates a double resolves about a quarter of a microsecond, so the nanoseconds
    // are rounded.
    const double seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    return entryName(key, std::int64_t(info.st_size), seconds);
}

std::optional<Bitmap> ThumbnailDiskCache::load(const std::string& name) const {
    const fs::path path = folder_ / name;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::optional<Bitmap> image;
    try {
        // A decode that throws or returns nothing is a miss alike, so a damaged entry leads the
        // caller to make the picture again.
        image = ImagePreview::decode(path, 0, ImagePreview::Quality::final, {});
    } catch (...) {
        image.reset();
    }
    // The modification time marks the last use, which pruning goes by.
    if (image) fs::last_write_time(path, fs::file_time_type::clock::now(), error);
    return image;
}

void ThumbnailDiskCache::store(const std::string& name, const Bitmap& image) {
    const auto bytes = encodeJpeg(image, 80);
    if (!bytes) return;
    std::error_code error;
    // The error is not looked at: if the folder is missing, the write below fails and the entry is
    // given up.
    fs::create_directories(folder_, error);
    try {
        AtomicFile::write(folder_ / name, *bytes);
    } catch (...) {
        return;
    }
    // Called once the file is in place, because the first call scans the folder and takes the new
    // entry from there.
    noteWritten(std::int64_t(bytes->size()));
}

void ThumbnailDiskCache::clear() {
    std::lock_guard lock(pruning_);
    std::error_code error;
    fs::remove_all(folder_, error);
    // Makes the next write scan the folder afresh.
    total_ = -1;
}

void ThumbnailDiskCache::noteWritten(std::int64_t bytes) {
    std::lock_guard lock(pruning_);
    // The folder is scanned once, then the total is kept here, so a write costs no listing until
    // the limit is passed.
    if (total_ < 0) total_ = prune();
    else if ((total_ += bytes) > limit_) total_ = prune();
}

// Runs with `pruning_` held by noteWritten(). A folder that cannot be listed counts as 0 bytes.
std::int64_t ThumbnailDiskCache::prune() {
    struct Entry {
        fs::file_time_type used;
        std::int64_t size;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::int64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".jpg") continue;
        std::error_code e;
        const auto size = std::int64_t(it->file_size(e));
        if (e) continue;
        const auto used = it->last_write_time(e);
        if (e) continue;
        entries.push_back({used, size, it->path()});
        total += size;
    }
    if (total <= limit_) return total;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    // Down to 90%, so that the next scan is some writes away.
    const std::int64_t target = limit_ - limit_ / 10;
    // With the default limit of 268,435,456 bytes, removal goes on until at most 241,591,911
    // remain.
    for (const Entry& entry : entries) {
        if (total <= target) break;
        std::error_code e;
        // An entry that was not removed still counts, and the loop moves on to the next oldest.
        if (fs::remove(entry.path, e)) total -= entry.size;
    }
    return total;
}

} // namespace shrinkwell
