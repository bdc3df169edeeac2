#pragma once
// The line under the photo list's headline that names the slow background work changing its
// figures: reading photo sizes, checking the library, measuring photo estimates (first that runs).
#include "lists/MediaSort.h"

#include <string>

namespace shrinkwell {

struct PhotoActivity {
    enum class Kind { none, readingSizes, checkingLibrary, measuring };

    struct Input {
        bool isResolving = false;
        int resolutionDone = 0;
        int resolutionTotal = 0;
        bool isCheckingLibrary = false;
        bool isMeasuring = false;
        int measureDone = 0;
        int measureTotal = 0;
        // Measuring has photos left and waits for the queue to end its jobs.
        bool measuringWaits = false;
        MediaSortKey sortKey = MediaSortKey::date;
    };

    Kind kind = Kind::none;
    std::string text;
    // Reading sizes under a sort the sizes change: the list can be sorted again at once.
    bool offersSortNow = false;

    static PhotoActivity of(const Input& input);
    static const char* const readingHelp;
};

} // namespace shrinkwell
