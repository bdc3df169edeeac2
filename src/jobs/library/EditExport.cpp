/*
 * Writes the resources of a photo's edit into a fresh folder and reads the edit's description from
 * the adjustment data among them. The export runs as cancellable work that may outlast its job, so
 * the folder has two owners: the context while the job lives, and the work itself once the job has
 * stopped waiting.
 */
#include "jobs/library/EditExport.h"

#include "jobs/CancellableAwait.h"
#include "jobs/library/CopySteps.h"
#include "library/EditResources.h"
#include "library/PhotoLibraryService.h"
#include "runtime/Cancellation.h"
#include "runtime/MappedFile.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <string_view>

namespace shrinkwell {

namespace fs = std::filesystem;

// The pointer leads into `resources` and is valid only as long as that vector is unchanged.
const PhotoLibraryService::ExportedResource* EditExport::firstOfType(int type) const {
    auto found = std::find_if(resources.begin(), resources.end(), [&](const auto& r) { return r.type == type; });
    return found == resources.end() ? nullptr : &*found;
}

std::optional<EditExport> EditExport::exportEdit(const std::string& identifier, const photos::Asset& asset,
                                                 const fs::path& workDirectory, MediaJobProcessor::Context& context,
                                                 const JobProcessing::UpdateFn& update, std::stop_token stop) {
    const fs::path folder =
        workDirectory / ("edit-" + PhotoLibraryService::shortKey(identifier) + "-" + makeUuid());
    context.temporaryDirectory = folder;
    CopySteps::sendUpdate(update, {.stage = "Copying the photo and its edits from the library"});

    using Resources = std::vector<PhotoLibraryService::ExportedResource>;
    // Captures the path by value, since the work may still call it after this function has
    // returned.
    auto removeFolder = [folder] { CopySteps::removeFolderQuietly(folder); };
    // An export that ends after its job left takes its folder with it: the job's clean-up has run.
    auto resources = CancellableAwait::value<Resources>(
        [asset, folder, removeFolder](std::stop_token workStop) {
            try {
                return PhotoLibraryService::exportEditResources(asset, folder, PhotoEditTransfer::carriedTypes);
            } catch (...) {
                // Without a stop the job is still there and its context removes the folder, so the
                // work deletes it only when asked to stop.
                if (workStop.stop_requested()) removeFolder();
                throw;
            }
        },
        stop, [removeFolder](Resources&) { removeFolder(); });
    // A stop that came as the export finished is caught here, before the data is read.
    checkCancelled(stop);

    EditExport result{folder, std::move(resources), {}};
    const auto* data = result.firstOfType(ResourceType::adjustmentData);
    // The folder stays on disk when none is returned; the context still names it for the caller's
    // clean-up.
    if (!data) return std::nullopt;
    auto adjustment = readOrAbsent([&] {
        const MappedFile file(data->path);
        const auto bytes = file.bytes();
        return PhotoEditTransfer::adjustment(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
    // Two layers are tested: the outer is empty when the file could not be read as present, the
    // inner when its bytes gave no adjustment.
    if (!adjustment || !*adjustment) return std::nullopt;
    result.adjustment = std::move(**adjustment);
    return result;
}

} // namespace shrinkwell
