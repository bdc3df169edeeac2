#pragma once
// The road of a video from the photo library: the first checks, edited Slo-mo and Cinematic clips
// sent on to their own road, the download of the original, the encode, and once the copy is good
// the original saved, the copy imported beside it and the original filed in the album of originals.
#include "jobs/MediaJobProcessor.h"
#include "jobs/VideoEncode.h"
#include "library/AssetResources.h"
#include "model/media/VideoKind.h"
#include "platform/photos/Asset.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell {

struct LibraryVideoJob {
    const MediaJobProcessor& processor;
    Toolchain tools;

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const std::string& identifier, MediaJobProcessor::Context& context,
                   const JobProcessing::UpdateFn& update, std::stop_token stop) const;

    static constexpr const char* importedEarlier = "This clip is a copy that Pressbloom imported into the library earlier.";
    static constexpr const char* notFound = "The clip was not found in the library";

private:
    // The clip as the job found it in the library.
    struct Clip {
        const photos::Asset& asset;
        const std::string& identifier;
        const PhotoLibraryService::Resources& resources;
        std::optional<VideoKind> kind;
    };
    JobOutcome encode(const EncodeJob& job, const Clip& clip, MediaJobProcessor::Context& context,
                      const JobProcessing::UpdateFn& update, std::stop_token stop) const;
    // After a good copy: the original saved, then under the library's lock the copy moved to its
    // first name when that was freed meanwhile, imported, and the original filed in the album, once
    // every file the run placed since `placedSince` is checked to be in place.
    MediaJobProcessor::SuccessExtras afterSuccess(const EncodeJob& job, const Clip& clip, const std::filesystem::path& exported,
                                                  VideoEncode::PlacedCopy& copy, bool& originalSaved, TimePoint placedSince,
                                                  const JobProcessing::UpdateFn& update, std::stop_token stop) const;
    static void saveOriginal(const EncodeJob& job, const Clip& clip, const std::filesystem::path& exported,
                             MediaJobProcessor::SuccessExtras& extras, const JobProcessing::UpdateFn& update,
                             std::stop_token stop);
};

} // namespace shrinkwell
