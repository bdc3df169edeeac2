#include "runtime/ScratchFolder.h"

#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/Uuid.h"

#include <fcntl.h>
#include <sys/file.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// The prefixes of the scratch folders our jobs make, beside a copy or in the work folder.
constexpr std::string_view jobPrefixes[] = {
    "Pressbloom-mebx-",   ".Pressbloom-Measured-", "Pressbloom-Quality-",  "Pressbloom-export-",
    "Shrinkwell-DV-",     "Shrinkwell-Cinematic-", "Shrinkwell-ExifTool-",
};

} // namespace

ScratchFolder::ScratchFolder(const fs::path& parent, const std::string& prefix) : path_(parent / (prefix + makeUuid())) {
    MadePaths::noteMade(path_, MadePaths::Kind::folder);
    std::error_code ec;
    fs::create_directories(path_, ec);
    if (ec) throwFileError("create the work folder", path_, ec.value());
    // Shared: the lock only has to keep the sweep of leftovers away.
    lock_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock_.valid()) ::flock(lock_.get(), LOCK_SH | LOCK_NB);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool ScratchFolder::isLeftoverName(std::string_view name) {
    for (auto prefix : jobPrefixes)
        if (name.size() == prefix.size() + uuidTextLength && name.starts_with(prefix) && isUuid(name.substr(prefix.size())))
            return true;
    return false;
}

void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

} // namespace shrinkwell
