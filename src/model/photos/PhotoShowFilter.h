#pragma once
// The photo browser's filter menu: which listed photos it shows.
#include "model/photos/PhotoCandidate.h"
#include "runtime/RawEnum.h"

#include <string>

namespace shrinkwell {

// Declared in menu order.
enum class PhotoShowFilter {
    compressible, jpeg, png, heic, tiff, raw, rawPairs, rawSingles, live, hdr, portrait, panorama, keptAsIs, all
};
SHRINKWELL_RAW_ENUM(PhotoShowFilter, {PhotoShowFilter::compressible, "compressible"},
                    {PhotoShowFilter::jpeg, "jpeg"}, {PhotoShowFilter::png, "png"}, {PhotoShowFilter::heic, "heic"},
                    {PhotoShowFilter::tiff, "tiff"}, {PhotoShowFilter::raw, "raw"},
                    {PhotoShowFilter::rawPairs, "rawPairs"}, {PhotoShowFilter::rawSingles, "rawSingles"},
                    {PhotoShowFilter::live, "live"}, {PhotoShowFilter::hdr, "hdr"},
                    {PhotoShowFilter::portrait, "portrait"}, {PhotoShowFilter::panorama, "panorama"},
                    {PhotoShowFilter::keptAsIs, "keptAsIs"}, {PhotoShowFilter::all, "all"})

std::string title(PhotoShowFilter filter);
// A separator follows this filter in the menu.
bool endsMenuGroup(PhotoShowFilter filter);
// Whether the filter shows the photo; the caller applies the listing rule first (`all` shows unlisted ones too).
bool includes(PhotoShowFilter filter, const PhotoCandidate& photo, bool includePNG, bool includeRAW);

} // namespace shrinkwell
