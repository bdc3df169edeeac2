#pragma once
// The copy of an edited Slo-mo or Cinematic clip that keeps both its kind and its edit: the unedited
// clip compressed with its kind kept (or copied byte for byte when that is not smaller), the rendered
// edit compressed as a plain clip (or sent as it is), both sent to the library as one edited clip.
#include "jobs/MediaJobProcessor.h"
#include "model/media/VideoKind.h"
#include "platform/photos/Asset.h"
#include "tools/Toolchain.h"

#include <stop_token>
#include <string>

namespace shrinkwell {

struct EditedVideo {
    const MediaJobProcessor& processor;
    Toolchain tools;

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const std::string& identifier, const photos::Asset& asset, VideoKind kind,
                   MediaJobProcessor::Context& context, const JobProcessing::UpdateFn& update,
                   std::stop_token stop) const;
};

} // namespace shrinkwell
