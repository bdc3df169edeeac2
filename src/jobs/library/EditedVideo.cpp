#include "jobs/library/EditedVideo.h"

namespace shrinkwell {

JobOutcome EditedVideo::run(const EncodeJob&, const std::string&, const photos::Asset&, VideoKind,
                            MediaJobProcessor::Context&, const JobProcessing::UpdateFn&, std::stop_token) const {
    return JobOutcome::failed("Compressing edited Slo-mo and Cinematic clips is not available yet in this version of "
                              "Pressbloom; the clip was left unchanged. Remove the job from the queue.");
}

} // namespace shrinkwell
