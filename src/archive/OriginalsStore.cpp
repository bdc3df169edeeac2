#include "archive/OriginalsStore.h"

#include "archive/OriginalsNaming.h"
#include "model/settings/Workspace.h"
#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "runtime/Paths.h"
#include "runtime/Text.h"
#include "runtime/UniqueFd.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::OriginalsStore {

namespace {

std::mutex& archiveLock() {
    static std::mutex lock;
    return lock;
}

// Several Pressbloom processes (one per storage folder) may share one archive root: choosing a free
// stem and moving into it must not interleave with another process doing the same. The lock is on
// the root folder itself, so nothing is added to the user's archive. Best effort: a root that
// cannot be locked still works, since a move never replaces or removes a file it did not create.
class RootLock {
public:
    explicit RootLock(const fs::path& root) {
        std::error_code ec;
        fs::create_directories(root, ec);
        fd_.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd_.valid()) return;
        while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    UniqueFd fd_; // closing releases the lock
};

// Creates the missing folders down to `folder` and returns the ones it made, outermost first.
std::vector<fs::path> createFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path f = folder; !f.empty() && !fs::exists(fs::symlink_status(f, ec)); f = f.parent_path()) {
        missing.push_back(f);
        if (f == f.parent_path()) break;
    }
    std::reverse(missing.begin(), missing.end());
    fs::create_directories(folder, ec);
    if (ec) throwFileError("create the folder", folder, ec.value());
    return missing;
}

// Removes the folders a failed call made, innermost first, as long as they are still empty.
void removeEmptyFolders(const std::vector<fs::path>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ec;
        if (!fs::is_empty(*it, ec) || ec || !fs::remove(*it, ec)) return;
    }
}

bool isEditedMarker(std::string_view extension) { return lowercased(extension) == "edited"; }

// The extension a source keeps in the archive: its own, "edited." before it for an edited
// rendering, or the original's when the source has none.
std::string archiveExtension(const fs::path& source, const OriginalFacts& facts) {
    const std::string name = source.filename().string();
    const std::string extension = Paths::extension(name);
    if (extension.empty()) return Paths::extension(facts.originalName);
    if (isEditedMarker(Paths::extension(Paths::stem(name))))
        return "edited." + extension;
    return extension;
}

fs::path standardised(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return (ec ? path : resolved).lexically_normal();
}

bool isInside(const fs::path& folder, const fs::path& root) {
    auto f = folder.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue; // a trailing separator
        if (f == folder.end() || *f != *r) return false;
    }
    return true;
}

std::optional<std::vector<fs::path>> inferredArchive(const fs::path& earlier, const std::vector<fs::path>& sources,
                                                     const OriginalFacts& facts) {
    if (sources.empty()) return std::nullopt;
    std::vector<std::string> extensions;
    for (const auto& source : sources) extensions.push_back(archiveExtension(source, facts));
    const std::string earlierName = earlier.filename().string();
    if (lowercased(extensions.front()) != lowercased(Paths::extension(earlierName))) return std::nullopt;
    std::set<std::string> distinct;
    for (const auto& extension : extensions)
        if (!distinct.insert(lowercased(extension)).second) return std::nullopt;

    std::vector<fs::path> candidate = {earlier};
    const fs::path base = earlier.parent_path() / Paths::stem(earlierName);
    for (size_t i = 1; i < extensions.size(); ++i) candidate.push_back(base.string() + "." + extensions[i]);
    return candidate;
}

bool verifiedArchive(const std::vector<fs::path>& candidate, const std::vector<fs::path>& sources, const fs::path& root) {
    if (sources.empty() || candidate.size() != sources.size()) return false;
    std::set<fs::path> seen;
    for (const auto& file : candidate)
        if (!seen.insert(standardised(file)).second) return false;
    const fs::path standardRoot = standardised(root);
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!isInside(standardised(candidate[i]).parent_path(), standardRoot)) return false;
        std::error_code ec;
        if (fs::symlink_status(candidate[i], ec).type() != fs::file_type::regular || ec) return false;
        if (!filesHaveSameContents(standardised(sources[i]), candidate[i])) return false;
    }
    return true;
}

[[noreturn]] void throwFilesystemError(std::string_view action, const fs::path& path, const std::error_code& ec) {
    throwFileError(action, path, ec.value());
}

void transferFile(const fs::path& source, const fs::path& destination, Transfer transfer,
                  const BeforePlacing& beforePlacing) {
    // A failed move or copy leaves nothing of its own at the destination, and never touches a file
    // found there: another process may just have archived it and told its caller so.
    const auto tell = [&](const fs::path& file) {
        if (beforePlacing) beforePlacing(file, destination);
    };
    if (transfer == Transfer::move) {
        AtomicFile::moveNoReplace(source, destination, tell);
    } else {
        Workspace::writeVerifiedCopy(source, destination, Workspace::Destination::mustBeNew, {}, tell);
    }
}

// Walks back the finished steps, newest first. Throws the first undo failure.
void undo(const std::vector<std::pair<fs::path, fs::path>>& done, Transfer transfer) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        const auto& [source, destination] = *it;
        if (transfer == Transfer::move) {
            AtomicFile::moveNoReplace(destination, source);
        } else {
            std::error_code ec;
            if (!fs::remove(destination, ec) && ec) throwFilesystemError("remove", destination, ec);
        }
    }
}

} // namespace

int64_t nextNumber(const fs::path& folder) {
    std::set<std::string> originals;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        name = Paths::stem(name);
        if (isEditedMarker(Paths::extension(name))) name = Paths::stem(name);
        originals.insert(lowercased(name));
    }
    return static_cast<int64_t>(originals.size()) + 1;
}

std::vector<fs::path> store(const std::vector<fs::path>& sources, const OriginalFacts& facts,
                            const std::optional<OriginalsLayout>& layout, const fs::path& root, Transfer transfer,
                            const std::vector<fs::path>& previousOriginals,
                            const std::vector<std::vector<fs::path>>& previousGroups, const BeforePlacing& beforePlacing) {
    std::lock_guard lock(archiveLock());
    RootLock rootLock(root);

    std::vector<std::vector<fs::path>> candidates = previousGroups;
    for (const auto& earlier : previousOriginals)
        if (auto candidate = inferredArchive(earlier, sources, facts)) candidates.push_back(std::move(*candidate));
    for (const auto& candidate : candidates) {
        if (!verifiedArchive(candidate, sources, root)) continue;
        if (transfer == Transfer::move) {
            std::set<fs::path> archived;
            for (const auto& file : candidate) archived.insert(standardised(file));
            for (const auto& source : sources) {
                if (archived.count(standardised(source))) continue;
                std::error_code ec;
                if (!fs::remove(source, ec) && ec) throwFilesystemError("remove", source, ec);
            }
        }
        return candidate;
    }

    fs::path folder = root;
    if (layout)
        for (const auto& name : OriginalsNaming::folderComponents(*layout, facts)) folder /= name;
    const std::vector<fs::path> madeFolders = createFolders(folder);

    std::vector<std::string> extensions;
    for (const auto& source : sources) extensions.push_back(archiveExtension(source, facts));
    std::string stem;
    if (layout) {
        const int64_t number = layout->needsNumber() ? nextNumber(folder) : 1;
        stem = OriginalsNaming::freeStem(OriginalsNaming::stem(*layout, facts, number), extensions,
                                         [&](const std::string& name) {
                                             std::error_code e;
                                             return fs::exists(fs::symlink_status(folder / name, e));
                                         });
    }
    if (sources.empty()) return {};

    std::vector<std::pair<fs::path, fs::path>> done;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = layout ? OriginalsNaming::fileName(stem, extensions[i])
                                        : sources[i].filename().string();
        const fs::path destination = Workspace::freePath(folder, name);
        try {
            transferFile(sources[i], destination, transfer, beforePlacing);
        } catch (...) {
            undo(done, transfer);
            removeEmptyFolders(madeFolders);
            throw;
        }
        done.emplace_back(sources[i], destination);
    }
    std::vector<fs::path> result;
    for (const auto& step : done) result.push_back(step.second);
    return result;
}

} // namespace shrinkwell::OriginalsStore
