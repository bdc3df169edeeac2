/*
 * Picks one activity line from a snapshot of the background work. The tests run in a fixed order
 * and the first that holds wins, so reading sizes hides a library check, which in turn hides
 * measuring.
 */
#include "appmodel/browser/PhotoActivity.h"

#include "model/media/Format.h"

namespace shrinkwell {

const char* const PhotoActivity::readingHelp =
    "The library reports file sizes one photo at a time. Sizes fill in as they arrive and the photos stay where "
    "they are; the list is sorted once when reading finishes. Sizes are saved, so this is not repeated.";

PhotoActivity PhotoActivity::of(const Input& input) {
    if (input.isResolving) {
        const MediaSortKey key = input.sortKey;
        // The third value is the offer to sort now. It is true for these four sort keys and false
        // for a date sort, whose order does not depend on sizes.
        return {Kind::readingSizes,
                "Reading photo sizes · " + Format::localeNumber(input.resolutionDone) + " of " +
                    Format::localeNumber(input.resolutionTotal),
                key == MediaSortKey::name || key == MediaSortKey::size || key == MediaSortKey::estimated ||
                    key == MediaSortKey::savings};
    }
    if (input.isCheckingLibrary) return {Kind::checkingLibrary, "Checking the library for changes…", false};
    if (input.isMeasuring)
        return {Kind::measuring,
                "Measuring · " + std::to_string(input.measureDone) + " of " + std::to_string(input.measureTotal),
                false};
    if (input.measuringWaits) return {Kind::measuring, "Measuring waits while the queue compresses", false};
    // Nothing runs: the kind is none, the text empty and no sort is offered.
    return {};
}

} // namespace shrinkwell
