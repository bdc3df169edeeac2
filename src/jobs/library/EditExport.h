#pragma once
// A library photo's edit written out into a work folder of its job: every file the edit is made of
// and the edit's description read from its data, shared by the roads that carry edits to a copy.
#include "jobs/MediaJobProcessor.h"
#include "library/OriginalExport.h"
#include "library/PhotoEditTransfer.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct EditExport {
    std::filesystem::path directory;
    std::vector<PhotoLibraryService::ExportedResource> resources; // in the export's order
    PhotoEditTransfer::Adjustment adjustment;

    // The first exported resource of a type, or none.
    const PhotoLibraryService::ExportedResource* firstOfType(int type) const;

    // Exports the carried resources into a new "edit-" folder of `workDirectory`, which the context
    // names from the start so that a failed job removes it. None when there is no edit data that
    // can be read; export errors pass on, and a cancelled job stops with CancelledError.
    static std::optional<EditExport> exportEdit(const std::string& identifier, const photos::Asset& asset,
                                                const std::filesystem::path& workDirectory,
                                                MediaJobProcessor::Context& context,
                                                const JobProcessing::UpdateFn& update, std::stop_token stop);
};

} // namespace shrinkwell
