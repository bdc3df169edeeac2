/*
 * Does the whole copy in the constructor, so an object that exists holds a complete, synced
 * temporary. place() renames it to the target; without that call the destructor removes it. An
 * open out_ marks a temporary that still has to be removed, so place() and discard() both close
 * it.
 */
#include "platform/photos/SyncedCopy.h"

#include "runtime/Error.h"
#include "runtime/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

SyncedCopy::SyncedCopy(const fs::path& from, fs::path to, const std::function<void(double)>& progress, std::stop_token stop)
    : to_(std::move(to)), temporary_(TemporaryFiles::beside(to_)) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) throw fs::filesystem_error("open", from, std::error_code(errno, std::generic_category()));
    out_ = TemporaryFiles::create(temporary_, 0644);
    if (!out_.valid()) throw fs::filesystem_error("create", to_, std::error_code(errno, std::generic_category()));
    int error = 0;
    try {
        error = copy(in.get(), progress, stop);
    } catch (...) {
        discard(); // a constructor that throws runs no destructor
        throw;
    }
    if (error) {
        discard();
        if (error == ECANCELED) throw CancelledError();
        throw fs::filesystem_error("write", to_, std::error_code(error, std::generic_category()));
    }
}

SyncedCopy::~SyncedCopy() { discard(); }

void SyncedCopy::place() {
    // The rename comes first: if it throws, out_ is still open and the destructor removes the
    // temporary.
    fs::rename(temporary_, to_);
    out_.reset();
}

int SyncedCopy::copy(int in, const std::function<void(double)>& progress, std::stop_token stop) {
    struct stat info{};
    if (::fstat(in, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    // At least 1, so a file that was empty here but grew before the read does not divide by zero.
    // A 2.5 MiB file normally reports 0.4, 0.8 and 1.0.
    const auto total = double(std::max<off_t>(info.st_size, 1));
    std::vector<char> buffer(1 << 20);
    std::uintmax_t done = 0;
    while (true) {
        // Checked before each read, so a stop takes effect after at most one more buffer of 1 MiB.
        if (stop.stop_requested()) return ECANCELED;
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        for (ssize_t written = 0; written < got;) {
            ssize_t n = ::write(out_.get(), buffer.data() + written, std::size_t(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            written += n;
        }
        done += std::uintmax_t(got);
        if (progress) progress(std::min(1.0, double(done) / total));
    }
    // Set after the last write, which would change the modification time, and before fsync, so the
    // dates are synced with the bytes.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out_.get(), times);
    return ::fsync(out_.get()) == 0 ? 0 : errno;
}

void SyncedCopy::discard() noexcept {
    if (!out_.valid()) return;
    out_.reset();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

void copySynced(const fs::path& from, const fs::path& to) { SyncedCopy(from, to).place(); }

void syncFolder(const fs::path& folder) {
    // Syncing a file does not make its name durable; after a rename the folder needs its own sync.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

} // namespace shrinkwell::photos
