#pragma once
// A folder (or file) that cannot be written for the length of a scope, also for root: closed by its
// mode for other users, and marked unchangeable (the file system's immutable flag) for root, whom
// modes do not stop. Like a folder on a read-only disk, it refuses new files and mode changes.
#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shrinkwell::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path path) : path_(std::move(path)) {
        if (::geteuid() != 0) {
            std::filesystem::permissions(path_, std::filesystem::perms(0555), ec_);
            made_ = !ec_;
            if (!made_) reason_ = "the test could not change the mode of " + path_.string();
            return;
        }
        made_ = setImmutable(true);
        if (!made_) reason_ = "this file system has no immutable flag, so root can write everywhere here";
    }
    ~ReadOnlyFolder() {
        if (!made_) return;
        if (::geteuid() == 0) setImmutable(false);
        else std::filesystem::permissions(path_, std::filesystem::perms(0755), ec_);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether the folder could be made read-only here; the test skips with `reason()` otherwise.
    bool made() const { return made_; }
    // The errno of a change the folder refuses: its mode's for a user, its flag's for root.
    static int refusal() { return ::geteuid() == 0 ? EPERM : EACCES; }
    const std::string& reason() const { return reason_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path path_;
    std::error_code ec_;
    bool made_ = false;
    std::string reason_;
};

} // namespace shrinkwell::test
