#include "jobs/library/EditedPhoto.h"

namespace shrinkwell {

EditAttempt EditedPhoto::run(const EncodeJob&, const LibraryPhoto&, MediaJobProcessor::Context&,
                       const JobProcessing::UpdateFn&, std::stop_token) const {
    return EditAttempt::fallBack("its edit cannot be copied");
}

} // namespace shrinkwell
