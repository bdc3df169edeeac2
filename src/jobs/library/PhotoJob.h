#pragma once
// The road of a photo or Live Photo from the library: the checks before any work, the reading of the
// asset, what its edit allows, and the hand-over to the road that makes its copy.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/LibraryPhoto.h"

#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell {

struct PhotoJob {
    const MediaJobProcessor& processor;

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const std::string& identifier, MediaJobProcessor::Context& context,
                   const JobProcessing::UpdateFn& update, std::stop_token stop) const;

    static constexpr const char* importedEarlier = "This photo is a copy that Pressbloom imported into the library earlier.";
    static constexpr const char* alreadyACopy = "This photo is already a copy made by Pressbloom. Use Retry to process it again.";
    static constexpr const char* notFound = "The photo was not found in the library";
    static constexpr const char* resourcesMissing = "The library could not provide all resources of the original";
    static constexpr const char* keepEditsEditableOff = "\u201cKeep edits editable\u201d is off in Settings \u2192 Photos";

private:
    // The road that makes the copy, once the edit has had its say.
    JobOutcome makeCopy(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                        const JobProcessing::UpdateFn& update, std::stop_token stop) const;
};

} // namespace shrinkwell
