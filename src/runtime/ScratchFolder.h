#pragma once
#include <filesystem>
#include <string>

namespace shrinkwell {

// A work folder "<prefix><UUID>" in the temporary folder that goes away with this object,
// whatever happens in between; a failure to remove it is ignored.
class ScratchFolder {
public:
    // Throws a file error when the folder cannot be made.
    explicit ScratchFolder(const std::string& prefix);
    // Made inside `parent` instead of the temporary folder.
    ScratchFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Removes a file, ignoring every failure: for copies and logs nobody needs any more.
void removeQuietly(const std::filesystem::path& file);

} // namespace shrinkwell
