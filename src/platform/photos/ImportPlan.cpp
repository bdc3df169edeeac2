#include "platform/photos/ImportPlan.h"
#include "runtime/Error.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Sha256.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

namespace {

std::string lowerStem(const fs::path& file) {
    return asciiLowercased((file.parent_path() / file.stem()).string());
}

bool isHidden(const fs::path& file) {
    std::string name = file.filename().string();
    return !name.empty() && name[0] == '.';
}

// Links to folders inside the given roots are not followed: a link to a parent would list the
// same photos again and again (two make it endless), and one pointing out would leave the roots.
enum class PathOrigin { givenRoot, foundInside };

void collect(const fs::path& path, PathOrigin origin, std::vector<fs::path>& files, std::vector<std::string>& skipped) {
    std::error_code ec;
    const auto skip = [&](const std::string& why) { skipped.push_back("Skipped “" + path.string() + "”: " + why); };
    if (origin == PathOrigin::foundInside && fs::is_symlink(fs::symlink_status(path, ec)) && fs::is_directory(path, ec))
        return skip("it is a link to a folder.");
    const auto status = fs::status(path, ec);
    if (ec.value() == ELOOP) return skip("it is a link that loops back on itself.");
    if (fs::is_directory(status)) {
        std::vector<fs::path> children;
        for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            if (!isHidden(it->path())) children.push_back(it->path());
        if (ec) skip("the folder cannot be read (" + ec.message() + ").");
        std::sort(children.begin(), children.end());
        for (const auto& child : children) collect(child, PathOrigin::foundInside, files, skipped);
    } else if (fs::is_regular_file(status)) {
        files.push_back(path);
    } else if (fs::exists(status)) {
        // A FIFO or a device would block the reader.
        skip("it is not a regular file, so it cannot be imported.");
    } else {
        skip("no such file or folder.");
    }
}

std::optional<std::uintmax_t> sizeOf(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? std::nullopt : std::optional<std::uintmax_t>(size);
}

} // namespace

std::size_t ImportPlan::leaveOutWhatIsIn(PhotoLibrary& library) {
    // Digests are costly: only files of a size that some item has are read, each once.
    // The library is asked only for files its records give one of those sizes: reading every
    // asset of a large library would hold it from the window for as long.
    std::multimap<std::uintmax_t, fs::path> librarySizes;
    std::set<std::int64_t> itemSizes;
    for (const auto& item : items)
        if (auto size = sizeOf(item.mainFile)) itemSizes.insert(std::int64_t(*size));
    for (const auto& file : library.localFilesOfSizes(itemSizes))
        if (auto size = sizeOf(file); size && itemSizes.contains(std::int64_t(*size))) librarySizes.emplace(*size, file);

    std::map<fs::path, std::optional<std::string>> digests;
    auto digest = [&](const fs::path& file) -> const std::optional<std::string>& {
        auto it = digests.find(file);
        if (it == digests.end()) it = digests.emplace(file, readOrAbsent([&] { return sha256FileHex(file); })).first;
        return it->second;
    };
    auto isIn = [&](const ImportItem& item) {
        auto size = sizeOf(item.mainFile);
        if (!size) return false;
        auto [from, to] = librarySizes.equal_range(*size);
        for (auto it = from; it != to; ++it)
            if (digest(item.mainFile) && digest(it->second) == digest(item.mainFile)) return true;
        return false;
    };
    const auto before = items.size();
    std::erase_if(items, isIn);
    return before - items.size();
}

std::size_t ImportPlan::importInto(PhotoLibrary& library, const ImportRun& run) const {
    const auto progress = [&](std::size_t done) {
        if (run.progress) run.progress(done);
    };
    const std::size_t batchSize = std::max<std::size_t>(1, run.batchSize);
    std::size_t done = 0;
    for (std::size_t from = 0; from < items.size(); from += batchSize) {
        progress(done);
        if (run.stop.stop_requested()) throw CancelledError();
        const std::size_t to = std::min(items.size(), from + batchSize);
        library.performChanges([&](LibraryChanges& changes) {
            for (std::size_t i = from; i < to; ++i) changes.createAsset().resources = items[i].resources;
        });
        done = to;
    }
    progress(done);
    return done;
}

ImportPlan ImportPlan::make(const std::vector<fs::path>& paths, const Reading& reading, std::stop_token stop) {
    ImportPlan plan;
    std::vector<fs::path> files;
    for (const auto& path : paths) collect(path, PathOrigin::givenRoot, files, plan.skipped);
    std::vector<std::pair<fs::path, FileFacts>> readable;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (stop.stop_requested()) throw CancelledError();
        const fs::path& file = files[index];
        if (reading) reading(index, files.size(), file);
        FileFacts facts = readFileFacts(file);
        if (facts.isReadable()) readable.emplace_back(file, std::move(facts));
        else plan.skipped.push_back("Skipped “" + file.string() + "”: it is not a photo or video that can be read.");
    }
    ImportPlan grouped = group(readable);
    plan.items = std::move(grouped.items);
    return plan;
}

ImportPlan ImportPlan::group(const std::vector<std::pair<fs::path, FileFacts>>& files) {
    ImportPlan plan;
    std::set<std::size_t> used;
    // Live Photos: a still and a video that share an identifier. Duplicates and edited exports keep
    // the identifier of the still they came from, so a video first takes the still of its own name in
    // its own folder; an identifier whose videos found none pairs its first video and first still.
    std::map<std::string, std::vector<std::size_t>> stillsByIdentifier, videosByIdentifier;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& facts = files[i].second;
        if (facts.contentIdentifier.empty()) continue;
        if (facts.mediaType == AssetMediaType::image) stillsByIdentifier[facts.contentIdentifier].push_back(i);
        if (facts.mediaType == AssetMediaType::video) videosByIdentifier[facts.contentIdentifier].push_back(i);
    }
    // A RAW file is a Live Photo's still only without a JPEG or HEIC of the moment: it is that one's alternate.
    for (auto& [identifier, stills] : stillsByIdentifier)
        std::stable_partition(stills.begin(), stills.end(), [&](std::size_t still) { return !files[still].second.isRAW; });
    std::map<std::size_t, std::size_t> pairedVideo;
    const auto pair = [&](std::size_t still, std::size_t video) {
        pairedVideo[still] = video;
        used.insert(video);
    };
    for (const auto& [identifier, videos] : videosByIdentifier) {
        const auto& stills = stillsByIdentifier[identifier];
        for (std::size_t video : videos) {
            const std::string stem = lowerStem(files[video].first);
            const auto sameName = std::find_if(stills.begin(), stills.end(), [&](std::size_t still) {
                return !pairedVideo.count(still) && lowerStem(files[still].first) == stem;
            });
            if (sameName != stills.end()) pair(*sameName, video);
        }
        const bool anyPaired = std::any_of(videos.begin(), videos.end(), [&](std::size_t video) { return used.count(video); });
        if (!anyPaired && !stills.empty()) pair(stills.front(), videos.front());
    }
    // RAW + JPEG (or HEIC): the same name in the same folder.
    std::map<std::string, std::size_t> rawByStem;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].second.isRAW) rawByStem.emplace(lowerStem(files[i].first), i);
    std::map<std::size_t, std::size_t> alternate;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& facts = files[i].second;
        if (facts.mediaType != AssetMediaType::image || facts.isRAW) continue;
        auto it = rawByStem.find(lowerStem(files[i].first));
        // A RAW that is a Live Photo's still keeps its video; as an alternate it would drop it.
        if (it == rawByStem.end() || used.count(it->second) || pairedVideo.count(it->second)) continue;
        alternate[i] = it->second;
        used.insert(it->second);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (used.count(i)) continue;
        const auto& [file, facts] = files[i];
        ImportItem item;
        item.mainFile = file;
        item.resources.push_back({.type = facts.mediaType == AssetMediaType::video ? ResourceType::video : ResourceType::photo, .file = file});
        if (auto it = alternate.find(i); it != alternate.end())
            item.resources.push_back({.type = ResourceType::alternatePhoto, .file = files[it->second].first});
        if (auto it = pairedVideo.find(i); it != pairedVideo.end())
            item.resources.push_back({.type = ResourceType::pairedVideo, .file = files[it->second].first});
        plan.items.push_back(std::move(item));
    }
    return plan;
}

} // namespace shrinkwell::photos
