#pragma once
#include "model/media/ProbeResult.h"

namespace shrinkwell::test {

// An iPhone HDR clip with Dolby Vision 8.4 that the copy can keep.
inline ProbeResult dolbyVision84Probe() {
    ProbeResult p;
    p.duration = Seconds{3.5};
    p.sizeBytes = 12345678;
    p.container = "mov,mp4,m4a,3gp,3g2,mj2";
    p.videoCodec = "hevc";
    p.audioCodec = "aac";
    p.width = 3840;
    p.height = 2160;
    p.pixelFormat = "yuv420p10le";
    p.colorTransfer = "arib-std-b67";
    p.colorPrimaries = "bt2020";
    p.colorSpace = "bt2020nc";
    p.frameRate = 30000.0 / 1001.0;
    p.dolbyVisionProfile = 8;
    p.dolbyVisionCompatibilityID = 4;
    p.dolbyVisionRPUPresent = true;
    p.dolbyVisionBLPresent = true;
    p.dolbyVisionELPresent = false;
    p.videoTimeBase = "1/600";
    return p;
}

// The facts the comparison tests' fake probe reports for the player clip: 2 s of 320×240 at 30 fps.
inline ProbeResult playerClipProbe() {
    ProbeResult p;
    p.duration = Seconds{2};
    p.width = 320;
    p.height = 240;
    p.frameRate = 30;
    return p;
}

} // namespace shrinkwell::test
