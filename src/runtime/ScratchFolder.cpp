#include "runtime/ScratchFolder.h"

#include "runtime/AtomicFile.h"
#include "runtime/Uuid.h"

namespace fs = std::filesystem;

namespace shrinkwell {

ScratchFolder::ScratchFolder(const std::string& prefix) : ScratchFolder(fs::temp_directory_path(), prefix) {}

ScratchFolder::ScratchFolder(const fs::path& parent, const std::string& prefix) : path_(parent / (prefix + makeUuid())) {
    std::error_code ec;
    fs::create_directories(path_, ec);
    if (ec) throwFileError("create the work folder", path_, ec.value());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

} // namespace shrinkwell
