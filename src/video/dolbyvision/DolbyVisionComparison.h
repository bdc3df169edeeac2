#pragma once
// Frame-by-frame comparison of an original's and its copy's Dolby Vision frames, and of their
// audio timing. Pure: each returns short lower-case problem texts in the order found.
#include "video/dolbyvision/DolbyVisionFrame.h"
#include "video/dolbyvision/StreamTiming.h"
#include "video/dolbyvision/TimeBase.h"

#include <string>
#include <vector>

namespace shrinkwell::DolbyVisionComparison {

// The copy keeps the frame rate: frames are paired one to one in presentation order, and each
// pair must agree in time (after a start offset of less than one frame) and digest.
std::vector<std::string> errors(std::vector<DolbyVisionFrame> source, TimeBase sourceTimeBase,
                                std::vector<DolbyVisionFrame> output, TimeBase outputTimeBase);

// The copy was retimed to `retimedTo` frames per second: every copy frame must find an original
// frame with the same digest within half a copy frame (plus a tick) of its time.
std::vector<std::string> errors(const std::vector<DolbyVisionFrame>& source, TimeBase sourceTimeBase,
                                const std::vector<DolbyVisionFrame>& output, TimeBase outputTimeBase, double retimedTo);

// The seconds around a copy frame's time in which its original frame is looked for.
double retimedWindow(double retimedTo, TimeBase sourceTimeBase, TimeBase outputTimeBase);

// Audio lost, lengthened or shifted against the video.
std::vector<std::string> audioProblems(const std::vector<StreamTiming>& source, const std::vector<StreamTiming>& output,
                                       double maxDurationDifference);

} // namespace shrinkwell::DolbyVisionComparison
