/*
 * Writes a movie to a temporary file and renames it over the destination on commit. write and
 * copyFrom append and advance the position, while writeAt patches earlier bytes without moving it.
 * An output destroyed before commit succeeds removes its temporary file, so an exception at any
 * step leaves the destination as it was.
 */
#include "platform/mp4/MovieOutput.h"

#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "runtime/MadePaths.h"
#include "runtime/Utf8.h"
#include "runtime/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell {

MovieOutput::MovieOutput(fs::path destination) : destination_(std::move(destination)) {
    // Locked while it is written, so the start-up removal of leftovers of a crash passes it by.
    temporary_ = TemporaryFiles::beside(destination_, TemporaryFiles::Kind::movie);
    // The mode is provisional; commit sets the final one.
    fd_ = TemporaryFiles::create(temporary_, 0644);
    if (!fd_.valid()) throwFileError("write", destination_, errno);
}

MovieOutput::~MovieOutput() {
    if (!committed_) ::unlink(temporary_.c_str());
}

// The system may take fewer bytes than offered, so the loop goes on with the rest, and a call
// interrupted by a signal is repeated.
void MovieOutput::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("write", destination_, errno);
        }
        bytes = bytes.subspan(std::size_t(n));
        position_ += std::uint64_t(n);
    }
}

// pwrite leaves the descriptor's own offset alone, so the next write still appends.
void MovieOutput::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("write", destination_, errno);
        }
        bytes = bytes.subspan(std::size_t(n));
        offset += std::uint64_t(n);
    }
}

void MovieOutput::readExactly(int input, const fs::path& inputPath, std::uint64_t offset, std::span<std::uint8_t> out) {
    while (!out.empty()) {
        ssize_t n = ::pread(input, out.data(), out.size(), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwFileError("read", inputPath, errno);
        // Zero bytes means the end of the file; without this check the loop would never finish.
        if (n == 0)
            throw Error(quotedName(inputPath) + " ended before all of its samples; check that the file is complete.");
        out = out.subspan(std::size_t(n));
        offset += std::uint64_t(n);
    }
}

// Tries the kernel's copy first, at most 1 GiB a call. `from` carries the input offset, so the
// input's own file position is not moved, while the null output offset makes the bytes append.
void MovieOutput::copyFrom(int input, const fs::path& inputPath, std::uint64_t offset, std::uint64_t length) {
    while (kernelCopy_ && length > 0) {
        loff_t from = loff_t(offset);
        ssize_t n = ::copy_file_range(input, &from, fd_.get(), nullptr, std::size_t(std::min<std::uint64_t>(length, 1u << 30)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
            // The flag stays off for later calls on this output too. Offset and length already
            // count what was copied, so the loop below continues from there.
            kernelCopy_ = false; // this pair of files needs a copy through memory
            break;
        }
        if (n < 0) throwFileError("write", destination_, errno);
        if (n == 0)
            throw Error(quotedName(inputPath) + " ended before all of its samples; check that the file is complete.");
        offset += std::uint64_t(n);
        length -= std::uint64_t(n);
        position_ += std::uint64_t(n);
    }
    // At most 1 MiB is held at a time; when the kernel copied everything the buffer is empty and
    // the loop does not run.
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(length, 1u << 20)));
    while (length > 0) {
        auto part = std::span(buffer).first(std::size_t(std::min<std::uint64_t>(length, buffer.size())));
        readExactly(input, inputPath, offset, part);
        write(part);
        offset += part.size();
        length -= part.size();
    }
}

void MovieOutput::commit() {
    struct stat st{};
    mode_t mode = ::stat(destination_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    // Synced before the rename, so that the destination's name does not come to stand for data
    // that has not reached the disk.
    if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0) throwFileError("write", destination_, errno);
    MadePaths::noteRemade(destination_, temporary_); // a new file takes a work item's name
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) throwFileError("write", destination_, errno);
    // Set only after the rename: if that fails, the destructor still removes the temporary file.
    committed_ = true;
}

} // namespace shrinkwell
