/*
 * Supplies the wording, the grouping and the test behind each entry of the photo filter menu.
 * Every test works on one candidate at a time and keeps no state, so filters may overlap: a
 * panorama can also show under JPEG and HDR. The two PNG and RAW switches matter only to the
 * filters that ask about eligibility.
 */
#include "model/photos/PhotoShowFilter.h"

namespace shrinkwell {

std::string title(PhotoShowFilter filter) {
    switch (filter) {
    case PhotoShowFilter::compressible: return "Can Be Compressed";
    case PhotoShowFilter::jpeg: return "JPEG";
    case PhotoShowFilter::png: return "PNG and Screenshots";
    case PhotoShowFilter::heic: return "Large HEIC";
    case PhotoShowFilter::tiff: return "TIFF";
    case PhotoShowFilter::raw: return "RAW";
    case PhotoShowFilter::rawPairs: return "RAW + JPEG";
    case PhotoShowFilter::rawSingles: return "RAW Only";
    case PhotoShowFilter::live: return "Live Photos";
    case PhotoShowFilter::hdr: return "HDR";
    case PhotoShowFilter::portrait: return "Portrait";
    case PhotoShowFilter::panorama: return "Panoramas";
    case PhotoShowFilter::keptAsIs: return "Kept as Is";
    case PhotoShowFilter::all: return "All Photos";
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers that check
    // enum switches can point out a filter added without a title.
    return {};
}

bool endsMenuGroup(PhotoShowFilter filter) {
    switch (filter) {
    case PhotoShowFilter::compressible:
    case PhotoShowFilter::rawSingles:
    case PhotoShowFilter::panorama:
    case PhotoShowFilter::keptAsIs: return true;
    default: return false;
    }
}

bool includes(PhotoShowFilter filter, const PhotoCandidate& photo, bool includePNG, bool includeRAW) {
    // Live photos are excluded whatever their still's format is; the `live` filter shows them
    // instead.
    const auto formatIs = [&](PhotoFormat format) { return photo.format() == format && !photo.isLive(); };
    switch (filter) {
    case PhotoShowFilter::compressible: return photo.eligibility(includePNG, includeRAW).isEligible();
    // A photo with JPEG format that also counts as RAW is left out here and shows under `raw`.
    case PhotoShowFilter::jpeg: return formatIs(PhotoFormat::jpeg) && !photo.isRAW();
    case PhotoShowFilter::png: return formatIs(PhotoFormat::png);
    case PhotoShowFilter::heic: return formatIs(PhotoFormat::heic) && !photo.isRAW();
    case PhotoShowFilter::tiff: return formatIs(PhotoFormat::tiff);
    case PhotoShowFilter::raw: return photo.isRAW();
    case PhotoShowFilter::rawPairs: return photo.isRAWPair();
    case PhotoShowFilter::rawSingles: return photo.rawKind() == RAWKind::single;
    case PhotoShowFilter::live: return photo.isLive();
    case PhotoShowFilter::hdr:
        // Either sign is enough: the library's HDR flag or a gain map. A gain map not yet known
        // counts as absent.
        return (photo.mediaSubtypes & PhotoSubtype::hdrPhoto) != 0 || photo.hasGainMap.value_or(false);
    case PhotoShowFilter::portrait: return (photo.mediaSubtypes & PhotoSubtype::depthEffect) != 0;
    case PhotoShowFilter::panorama: return (photo.mediaSubtypes & PhotoSubtype::panorama) != 0;
    // The exact opposite of `compressible` under the same switches, so each photo passes one of
    // the two.
    case PhotoShowFilter::keptAsIs: return !photo.eligibility(includePNG, includeRAW).isEligible();
    case PhotoShowFilter::all: return true;
    }
    return false;
}

} // namespace shrinkwell
