#pragma once
// Estimates and items for the estimate store's tests.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "runtime/Dates.h"

#include "TestSupport.h"

#include <string>

namespace shrinkwell::test {

// An estimate made `seconds` after 2001-01-01.
inline CompressionEstimate estimateAt(double seconds) {
    CompressionEstimate e;
    e.originalBytes = 100'000'000;
    e.estimatedBytes = 40'000'000;
    e.lowBytes = 35'000'000;
    e.highBytes = 45'000'000;
    e.sampleCount = 3;
    e.sampleKbps = {4000, 4200, 3900};
    e.audioKbps = 192;
    e.createdAt = *dateFromReferenceSeconds(seconds);
    return e;
}

// A probed 60-second video file of 100 MB.
inline MediaItem videoFile(const std::string& path) {
    MediaItem item;
    item.source = MediaSource::file(path);
    item.filename = path;
    item.duration = Seconds{60};
    item.sizeBytes = 100'000'000;
    item.width = 1920;
    item.height = 1080;
    item.probe = ProbeResult{};
    item.probe->duration = Seconds{60};
    item.probe->width = 1920;
    item.probe->height = 1080;
    return item;
}

} // namespace shrinkwell::test
