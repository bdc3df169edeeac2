#pragma once
// Turns PQ (HDR10) frames into HLG frames with zimg (libavfilter's zscale): an HLG-tagged copy
// must carry HLG pixels. PQ's absolute light maps through a 1000-nit reference display, the
// usual mastering peak, so diffuse white keeps its place.
#include "platform/media/Libav.h"

namespace shrinkwell::media {

class HlgConversion {
public:
    // `tenBit` chooses the output's two-plane layout (P010 or NV12).
    explicit HlgConversion(bool tenBit);
    // Converts one decoded PQ frame; the result keeps the time stamps and is tagged BT.2020 / HLG.
    // Throws MediaError when the frame cannot be converted.
    FramePtr convert(const AVFrame& frame);

private:
    void build(const AVFrame& frame);

    bool tenBit_;
    GraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0, height_ = 0, format_ = -1;
};

} // namespace shrinkwell::media
