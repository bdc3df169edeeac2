/*
 * Opens a movie file and keeps its descriptor, identity, size and movie box, so that track lookups
 * walk memory instead of the disk. The constructor does the checking and throws before an object
 * exists; track() then searches the stored box, using trackID() to match headers. The boxes it
 * returns are views into that memory, so the object must outlive them.
 */
#include "platform/mp4/SourceMovie.h"

#include "runtime/AtomicFile.h"
#include "runtime/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell {

using namespace MovieStructure;

SourceMovie::SourceMovie(fs::path path) : path_(std::move(path)) {
    // Not blocking: a FIFO would hold the open until a writer came.
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_.valid()) throwFileError("open", path_, errno);
    struct stat st{};
    if (::fstat(fd_.get(), &st) != 0) throwFileError("read", path_, errno);
    if (!S_ISREG(st.st_mode)) throw Error(quotedName(path_) + " is not a regular file, so it cannot be read as a movie.");
    device_ = st.st_dev;
    inode_ = st.st_ino;
    try {
        auto box = MovieStructure::movieBox(path_);
        moov_ = std::move(box.payload);
        fileSize_ = box.fileSize;
    } catch (const ReadError& e) {
        throw Error(std::string(e.what()) + "; check that " + quotedName(path_) +
                    " is a complete MP4 or QuickTime movie.");
    }
    for (const auto& box : children(moov_)) {
        if (box.type == "mvex")
            throw Error(quotedName(path_) + " is a fragmented movie, which cannot be assembled; remux it with "
                                            "ffmpeg first.");
        if (box.type == "mvhd" && !box.payload.empty()) {
            // Version 1 stores its two dates in 64 bits, so the time scale lies at 4 + 8 + 8 = 20;
            // in version 0 it lies at 4 + 4 + 4 = 12. A scale of zero is ignored and the default
            // stays.
            std::size_t at = box.payload[0] == 1 ? 20 : 12;
            if (box.payload.size() >= at + 4 && uint32(box.payload, at) != 0) timescale_ = uint32(box.payload, at);
        }
    }
}

std::int64_t SourceMovie::trackID(ByteView p) {
    // The id follows two dates of either width; a payload too short to hold it gives 0.
    std::size_t at = (!p.empty() && p[0] == 1) ? 20 : 12;
    return p.size() >= at + 4 ? std::int64_t(uint32(p, at)) : 0;
}

Box SourceMovie::track(std::int64_t id) const {
    for (const auto& box : children(moov_)) {
        if (box.type != "trak") continue;
        auto tkhd = firstChild(box.payload, "tkhd");
        if (tkhd && trackID(tkhd->payload) == id) return box;
    }
    throw Error(quotedName(path_) + " has no track " + std::to_string(id) + "; check the track number.");
}

} // namespace shrinkwell
