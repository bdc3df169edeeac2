#pragma once
// The words of the Preview window's sidebar: the details, the summary line, whether the queue
// footer shows, and what a finished item says about its copy.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/media/MediaItem.h"
#include "model/media/StatusLabelKind.h"

#include <string>
#include <vector>

namespace shrinkwell::PreviewWindowTexts {

// "Date: …", "Dimensions: …", … one line each; a still that is no library photo shows Date and Size.
std::string details(const MediaItem& item, bool isImage);
// "4032 × 3024 · HEIC · 2.1 MB", or a video's duration, size in pixels, rate and size.
std::string summary(const MediaItem& item, bool isImage);
// What the footer says of a finished item: its copy's place, or that it was processed earlier.
std::string finishedText(const MediaItem& item, StatusLabelKind status, JobsView jobs);

} // namespace shrinkwell::PreviewWindowTexts
