// Turns decoded pictures upright by quarter turns, sample by sample.
#pragma once
#include "platform/vmaf/PictureScaler.h"

#include <cstddef>

namespace shrinkwell::vmaf {

// Memory for the turned pictures of one stream, used again once a picture is let go: a fresh
// buffer for every picture would be faulted in page by page by the kernel each time.
class TurnBuffers {
public:
    TurnBuffers() = default;
    ~TurnBuffers();
    TurnBuffers(const TurnBuffers&) = delete;
    TurnBuffers& operator=(const TurnBuffers&) = delete;

    // A buffer of `size` bytes; nullptr when out of memory.
    AVBufferRef* get(std::size_t size);

private:
    AVBufferPool* pool_ = nullptr;
    std::size_t size_ = 0;
};

// The picture turned clockwise by `quarters` quarter turns (1, 2 or 3), with its properties, in
// memory from `buffers` when given; nullptr for a layout it cannot turn sample by sample (packed,
// palette, chroma subsampled unevenly across and down). Throws std::bad_alloc.
FramePtr turnPicture(const AVFrame& in, int quarters, TurnBuffers* buffers = nullptr);

} // namespace shrinkwell::vmaf
