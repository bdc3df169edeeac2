/*
 * Looks an imported copy up again by its identifier and reports what the library now holds for it.
 * importedFacts takes one reading of the asset, its albums and its paired video's size. storedEdit
 * fetches the copy repeatedly until it shows adjustments or time runs out, and only then lists the
 * resources and reads the edit data.
 */
#include "library/ImportReadBack.h"

#include "library/PhotoLibraryService.h"
#include "library/TimeZoneAndLive.h"
#include "model/media/MediaKind.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace shrinkwell::PhotoLibraryService {

namespace {

// Edit data is a small property list; anything far larger is not one.
constexpr std::uintmax_t largestEditData = 64 << 20;

// Called anew for each poll, since an asset already fetched is not relied on to show later
// changes.
std::optional<photos::Asset> fetchCopy(const std::string& identifier) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    return library->asset(identifier);
}

// The edit data as it is on this computer; nothing is downloaded.
std::optional<std::string> localData(const photos::AssetResource& resource) {
    const auto file = resource.localFile();
    if (!file) return std::nullopt;
    // The exceptions thrown inside are only a way out of the block: too large, unreadable and
    // failed reads all end as absent data. The size is checked before reading, so an oversized
    // file is never loaded into memory.
    return readOrAbsent([&]() -> std::string {
        if (std::filesystem::file_size(*file) > largestEditData) throw std::length_error("edit data too large");
        UninheritedInput in(*file, std::ios::binary);
        if (!in) throw std::runtime_error("unreadable");
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
}

} // namespace

std::optional<PhotosImport::Imported> importedFacts(const std::string& identifier) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    const auto copy = library->asset(identifier);
    if (!copy) return std::nullopt;
    PhotosImport::Imported facts{.duration = copy->duration,
                                 .creationDate = copy->creationDate,
                                 .location = copy->location,
                                 .isFavorite = copy->isFavorite,
                                 .isHidden = copy->isHidden,
                                 .mediaSubtypes = copy->mediaSubtypes,
                                 .pixelWidth = copy->pixelWidth,
                                 .pixelHeight = copy->pixelHeight,
                                 .rating = copy->rating,
                                 .timeZoneOffset = timeZoneOffset(*copy)};
    for (const auto& album : library->albumsContaining(identifier)) facts.albumIdentifiers.insert(album.localIdentifier);
    const auto list = resources(*copy);
    auto paired = std::find_if(list.begin(), list.end(), [](const auto& r) { return r.type == ResourceType::pairedVideo; });
    // With no paired video the field keeps its default; -1 means there is one whose size is
    // unknown.
    if (paired != list.end()) facts.pairedVideoBytes = knownFileSize(*paired).value_or(-1);
    return facts;
}

std::optional<PhotoEditTransfer::Stored> storedEdit(const std::string& identifier, Seconds timeout, PollClock& clock) {
    auto copy = fetchCopy(identifier);
    if (!copy) return std::nullopt;
    const auto deadline = clock.now() + timeout;
    // With a timeout of 1 s the copy is looked at after 0, 0.5 and 1 s, and the loop then ends. A
    // timeout of 0 means a single look. A copy that disappears meanwhile ends the wait at once.
    while (!copy->hasAdjustments && clock.now() < deadline) {
        clock.sleep(PollClock::Duration(0.5));
        copy = fetchCopy(identifier);
        if (!copy) return std::nullopt;
    }
    // Running out of time is not a failure: the result is still filled in, with hasAdjustments
    // false.
    PhotoEditTransfer::Stored stored{.hasAdjustments = copy->hasAdjustments, .playback = copy->playbackStyle};
    const auto list = resources(*copy);
    for (const auto& resource : list) stored.resources.push_back({resource.type, knownFileSize(resource).value_or(-1)});
    auto edit = std::find_if(list.begin(), list.end(), [](const auto& r) { return r.type == ResourceType::adjustmentData; });
    // The adjustment stays unset when there is no such resource, or when its data is not on this
    // computer or cannot be read.
    if (edit != list.end())
        if (auto data = localData(*edit)) stored.adjustment = PhotoEditTransfer::adjustment(*data);
    return stored;
}

} // namespace shrinkwell::PhotoLibraryService
