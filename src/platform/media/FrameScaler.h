#pragma once
// Scales decoded two-plane 4:2:0 frames (NV12, P010) to the encoded size, keeping the plane
// layout, the time stamps, the colour tags and the HDR side data.
#include "platform/media/Libav.h"

namespace shrinkwell::media {

class FrameScaler {
public:
    // A frame that already has the size is handed back unchanged, without a copy. Throws
    // NativeExportError: "Missing decoded image", "Unexpected decoded pixel format",
    // "pixel buffer", "scale plane".
    FramePtr scale(FramePtr frame, int width, int height);
    // Whether a scaling context was ever made (frames of the target size never make one).
    bool hasContext() const { return context_ != nullptr; }

private:
    ScalePtr context_;
};

} // namespace shrinkwell::media
