#pragma once
// What carrying an edit and compressing a photo as the library shows it need of the library: an
// edited asset's resources written into a folder, how its edit can travel to a copy, and the
// library's current rendering of a photo (edits applied, upright) as pixels in memory.
// Any thread may call these; none checks for cancellation.
#include "library/OriginalExport.h"
#include "library/PhotoEditTransfer.h"
#include "platform/image/Bitmap.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <set>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// The library's rendering of a photo at full size, current edits applied.
struct RenderedImage {
    Bitmap image;
};

// Writes every resource whose type is among `types` into `folder` (made when missing, even when
// nothing matches), in the asset's order. The photo, video and paired video are named like other
// exports; the rest "<type>-<their own name>". Throws Error when the folder cannot be made and
// PhotoLibraryError::exportFailed when a resource cannot be written; files written before stay.
std::vector<ExportedResource> exportEditResources(const photos::Asset& asset, const std::filesystem::path& folder, const std::set<int>& types);
// Never fails; sizes the library does not give are -1.
PhotoEditTransfer::Mode editTransferMode(const photos::Asset& asset, bool isRAW);
// The edited picture when there is one, else the original (a RAW developed by the image layer),
// turned upright. A picture kept only in the cloud is downloaded first when `remote` allows it.
// Throws PhotoLibraryError::exportFailed.
RenderedImage photosRendering(const photos::Asset& asset, photos::PhotoLibrary::Download remote);

} // namespace shrinkwell::PhotoLibraryService
