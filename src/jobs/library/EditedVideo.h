#pragma once
// The copy of an edited Slo-mo or Cinematic clip that keeps both its kind and its edit: the unedited
// clip compressed with its kind kept (or copied byte for byte when that is not smaller), the rendered
// edit compressed as a plain clip (or sent as it is), both sent to the library as one edited clip.
#include "jobs/MediaJobProcessor.h"
#include "library/OriginalExport.h"
#include "library/PhotoEditTransfer.h"
#include "model/media/VideoKind.h"
#include "platform/photos/Asset.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct EditedVideo {
    const MediaJobProcessor& processor;
    Toolchain tools;

    // Returns the outcome or throws; the frame turns a throw into one and removes what `context` names.
    JobOutcome run(const EncodeJob& job, const std::string& identifier, const photos::Asset& asset, VideoKind kind,
                   MediaJobProcessor::Context& context, const JobProcessing::UpdateFn& update,
                   std::stop_token stop) const;

    // The name of the compressed edited version inside the edit work folder.
    static constexpr const char* editedVersionName = "FullSizeRender__Pressbloom.mov";

private:
    using Exported = PhotoLibraryService::ExportedResource;

    // What the clip's export brought: the three files the edit needs, all present.
    struct Files {
        const Exported& unedited; // type 2
        const Exported& rendered; // type 6
        const Exported& data;     // type 7
        PhotoEditTransfer::Adjustment adjustment;
    };
    // The copy as it is made, step by step.
    struct Work {
        std::filesystem::path output;     // the unedited clip's copy in the Compressed folder
        std::filesystem::path editedCopy; // the edited version's copy in the work folder
        std::vector<std::string> warnings;
        bool editedUsable = false;
    };

    static std::optional<Files> editFiles(const std::vector<Exported>& exported);
    // Encodes the unedited clip keeping its kind, or copies it byte for byte when that would not be
    // smaller; none, or the job's end when the copy was rejected or the clip does not decode.
    std::optional<JobOutcome> makeUneditedCopy(const EncodeJob& job, const Files& files, VideoKind kind, Work& work,
                                               MediaJobProcessor::Context& context,
                                               const JobProcessing::UpdateFn& update, std::stop_token stop) const;
    std::optional<JobOutcome> copyUnedited(const EncodeJob& job, const Files& files, VideoKind kind,
                                           const std::string& reason, Work& work,
                                           MediaJobProcessor::Context& context, std::stop_token stop) const;
    // Encodes the rendered edit as a plain clip; a failure only costs a warning.
    void encodeEditedVersion(const EncodeJob& job, const Files& files, VideoKind kind, Work& work,
                             const JobProcessing::UpdateFn& update, std::stop_token stop) const;
    static std::vector<PhotoEditTransfer::Part> parts(const std::vector<Exported>& exported, const Files& files,
                                                      const Work& work);
};

} // namespace shrinkwell
