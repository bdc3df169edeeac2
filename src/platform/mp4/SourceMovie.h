#pragma once
// One movie file opened for reading by the assembler: its movie box in memory, its tracks by id,
// and the descriptor its sample bytes are copied from.
#include "platform/mp4/MovieStructure.h"
#include "runtime/UniqueFd.h"

#include <sys/types.h>

namespace shrinkwell {

class SourceMovie {
public:
    // Throws Error (a sentence naming the file) when it cannot be read or has no movie box.
    explicit SourceMovie(std::filesystem::path path);
    SourceMovie(SourceMovie&&) = default;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_.get(); }
    std::uint64_t fileSize() const { return fileSize_; }
    ByteView movieBox() const { return moov_; }
    // The movie header's time scale (600 when it has none).
    std::uint32_t timescale() const { return timescale_; }
    // The "trak" box whose header names this id; throws Error when there is none.
    MovieStructure::Box track(std::int64_t id) const;
    // Whether `other` names the same file (through links too).
    bool sameFile(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    // The track id a "tkhd" payload names.
    static std::int64_t trackID(ByteView tkhd);

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    std::vector<std::uint8_t> moov_;
    std::uint64_t fileSize_ = 0;
    std::uint32_t timescale_ = 600;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace shrinkwell
