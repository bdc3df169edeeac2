/*
 * The constructor maps as many bytes as fstat reports, and the destructor unmaps the same range.
 * The mapping does not need the descriptor once mmap has succeeded.
 */
#include "runtime/MappedFile.h"

#include "runtime/Error.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace shrinkwell {

namespace {

// Call it right after the failing system call, because the reason is read from errno.
[[noreturn]] void cannotRead(const std::filesystem::path& path) {
    throw Error("Could not read " + path.string() + " (" + std::strerror(errno) +
                "). Check that the file exists and can be read, then try again.");
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) cannotRead(path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) cannotRead(path);
    size_ = std::size_t(info.st_size);
    if (size_ == 0) return; // mmap refuses empty lengths; an empty span says the same
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) cannotRead(path);
    data_ = static_cast<const std::uint8_t*>(mapped);
}

MappedFile::~MappedFile() {
    // Null for an empty file, which was never mapped.
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

} // namespace shrinkwell
