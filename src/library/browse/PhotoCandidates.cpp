/*
 * Condenses an asset and its resource list into one flat record. photoCandidate picks the main
 * file and any edited renderings, decides which video belongs to the picture as it now looks, then
 * sorts the remaining resources into companions and other edit files and adds up the sizes. The
 * helpers pass around pointers into the caller's list, and membership is tested by address, so the
 * list must not change during the call.
 */
#include "library/browse/PhotoCandidates.h"

#include "library/PhotoLibraryService.h"
#include "library/TimeZoneAndLive.h"
#include "model/media/MediaKind.h"

#include <algorithm>

namespace shrinkwell::PhotoLibraryService {

namespace {

using Resource = photos::AssetResource;

// The first match in list order wins; null when the type does not occur. The pointer refers into
// the given vector and lasts only as long as its elements stay put.
const Resource* firstResourceOfType(const std::vector<Resource>& resources, int type) {
    auto it = std::find_if(resources.begin(), resources.end(), [type](const Resource& r) { return r.type == type; });
    return it == resources.end() ? nullptr : &*it;
}

// A missing resource and an unknown size both count as 0, so a sum built from this can be too low.
std::int64_t sizeOrZero(const Resource* resource) { return resource ? knownFileSize(*resource).value_or(0) : 0; }

// Copies the resources because isLocallyAvailable takes them by value in a vector; its absent
// answer is passed on as it is.
std::optional<bool> allLocal(const std::vector<const Resource*>& resources) {
    std::vector<Resource> values;
    values.reserve(resources.size());
    for (const Resource* r : resources) values.push_back(*r);
    return isLocallyAvailable(values);
}

// What an edited Live Photo shows: its rendered pair, a loop, a still, or an edit not yet rendered.
LiveEdit liveEditState(const photos::Asset& asset, const Resource* fullPhoto, const Resource* fullPairedVideo) {
    switch (asset.playbackStyle) {
    case photos::PlaybackStyle::livePhoto:
        // A Live Photo needs both edited files; with only one of them the edit counts as not
        // rendered.
        return fullPhoto && fullPairedVideo ? LiveEdit::rendered : LiveEdit::notRendered;
    case photos::PlaybackStyle::videoLooping:
        return LiveEdit::looping;
    default:
        // For other playback styles the edited photo decides first: without it nothing is
        // rendered, and with it alone the result is a still.
        if (!fullPhoto) return LiveEdit::notRendered;
        return fullPairedVideo ? LiveEdit::rendered : LiveEdit::still;
    }
}

} // namespace

std::optional<PhotoCandidate> photoCandidate(const photos::Asset& asset, const std::vector<Resource>& resources) {
    if (resources.empty()) return std::nullopt;
    const Resource* main = firstResourceOfType(resources, ResourceType::photo);
    if (!main) main = &resources.front();
    const Resource* fullPhoto = firstResourceOfType(resources, ResourceType::fullSizePhoto);
    const Resource* fullPairedVideo = firstResourceOfType(resources, ResourceType::fullSizePairedVideo);
    // Adjustment data alone is enough to mark an edit, so an edited photo may have no rendering at
    // all.
    const bool edited = fullPhoto || fullPairedVideo || firstResourceOfType(resources, ResourceType::adjustmentData);
    const bool liveTurnedOff = isLiveTurnedOff(asset, resources);
    const bool live = (asset.mediaSubtypes & photos::Subtype::live) || liveTurnedOff;

    std::optional<LiveEdit> liveEdit;
    if (live && edited) liveEdit = liveEditState(asset, fullPhoto, fullPairedVideo);
    // Only a rendered edit uses the edited video. An absent liveEdit compares unequal to rendered,
    // so unedited photos take the original video, as do loops, stills and edits not yet rendered.
    const Resource* pairedVideo = liveEdit == LiveEdit::rendered ? fullPairedVideo : firstResourceOfType(resources, ResourceType::pairedVideo);
    // Absent means there is no video; 0 means there is one whose size is unknown or zero.
    std::optional<std::int64_t> pairedVideoBytes;
    if (pairedVideo) pairedVideoBytes = sizeOrZero(pairedVideo);

    // What Photos shows now, then the originals that are not part of it (the same resource, not an equal one).
    std::vector<const Resource*> shown{fullPhoto ? fullPhoto : main};
    if (pairedVideo) shown.push_back(pairedVideo);
    std::vector<const Resource*> companions;
    std::int64_t editBytes = 0; // every other file of the asset
    // For example, with a 3 MB photo, a 2 MB fullSizePhoto and 1 KB of adjustment data, the
    // fullSizePhoto is shown, the photo becomes a companion, and editBytes is 1 KB.
    for (const Resource& r : resources) {
        if (std::find(shown.begin(), shown.end(), &r) != shown.end()) continue;
        if (r.type == ResourceType::photo || r.type == ResourceType::pairedVideo || r.type == ResourceType::alternatePhoto)
            companions.push_back(&r);
        else
            editBytes += sizeOrZero(&r);
    }
    const std::optional<bool> local = allLocal(shown);
    std::int64_t companionBytes = 0;
    for (const Resource* r : companions) companionBytes += sizeOrZero(r);
    std::vector<const Resource*> shownAndCompanions = shown;
    shownAndCompanions.insert(shownAndCompanions.end(), companions.begin(), companions.end());
    const Resource* alternate = firstResourceOfType(resources, ResourceType::alternatePhoto);

    PhotoCandidate c;
    c.id = asset.localIdentifier;
    // Name and type come from the main file even when an edited photo supplies the size below.
    c.filename = main->originalFilename;
    c.uniformTypeIdentifier = main->uniformTypeIdentifier;
    c.pixelWidth = asset.pixelWidth;
    c.pixelHeight = asset.pixelHeight;
    c.sizeBytes = sizeOrZero(fullPhoto ? fullPhoto : main) + pairedVideoBytes.value_or(0);
    c.creationDate = asset.creationDate;
    c.modificationDate = asset.modificationDate;
    // The live bit is put back when Live was turned off, so readers of the subtypes still see a
    // Live Photo.
    c.mediaSubtypes = asset.mediaSubtypes | (liveTurnedOff ? photos::Subtype::live : 0);
    c.isEdited = edited;
    c.hasRAWPair = alternate != nullptr;
    c.pairedVideoBytes = pairedVideoBytes;
    c.liveEdit = liveEdit;
    c.isLocal = local;
    c.hasGainMap = PhotoAssetExtras::hasGainMap(asset);
    c.originalCompanionBytes = companionBytes;
    if (editBytes > 0) c.editBytes = editBytes;
    // Without companions the shown files are the whole set, so the first answer is reused.
    c.originalsAreLocal = companions.empty() ? local : allLocal(shownAndCompanions);
    if (alternate) c.alternate = AlternatePhoto{alternate->originalFilename, alternate->uniformTypeIdentifier, sizeOrZero(alternate)};
    c.liveTurnedOff = liveTurnedOff;
    return c;
}

} // namespace shrinkwell::PhotoLibraryService
