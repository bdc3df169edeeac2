#include "jobs/library/EditedLivePhoto.h"

namespace shrinkwell {

EditAttempt EditedLivePhoto::run(const EncodeJob&, const LibraryPhoto&, MediaJobProcessor::Context&,
                       const JobProcessing::UpdateFn&, std::stop_token) const {
    return EditAttempt::fallBack("its edit cannot be copied");
}

} // namespace shrinkwell
