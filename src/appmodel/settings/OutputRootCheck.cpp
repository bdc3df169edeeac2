/*
 * Tests a folder by using it: it is created if needed, then a small probe file is opened, written
 * and removed, and the first step that fails supplies the reason in the refusal.
 */
#include "appmodel/settings/OutputRootCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::OutputRootCheck {

namespace {

std::string refusal(const fs::path& folder, const std::string& reason) {
    return "Pressbloom cannot use \u201c" + folder.string() + "\u201d as its folder: " + reason +
           ". Choose a folder you can write to.";
}

} // namespace

std::optional<std::string> problem(const fs::path& folder) {
    // A relative path would depend on the working directory, so it is turned down before anything
    // is created.
    if (folder.empty() || folder.is_relative()) return refusal(folder, "it is not a full path");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return refusal(folder, "it could not be created (" + error.message() + ")");
    if (!fs::is_directory(folder, error)) return refusal(folder, "it is not a folder");
    const fs::path probe = folder / (".pressbloom-write-check-" + std::to_string(::getpid()));
    // O_EXCL makes the open fail on an existing file, so the unlink below removes a file this call
    // made.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return refusal(folder, std::string("files cannot be written into it (") + std::strerror(errno) + ")");
    // Creating a file can succeed on a full disk, so a byte is written as well.
    const bool written = ::write(fd, "x", 1) == 1;
    // Saved at once, since close and unlink may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    if (!written) return refusal(folder, std::string("files cannot be written into it (") + std::strerror(writeError) + ")");
    return std::nullopt;
}

} // namespace shrinkwell::OutputRootCheck
