#pragma once
// The finished jobs of a selection whose originals Delete Original may move to Recently Deleted:
// completed copies that allow it, kept current as jobs change. Without a model there are none.
// Main thread only.
#include "model/media/MediaItem.h"
#include "runtime/Signal.h"

#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class AppModel;

class DeletableOriginals {
public:
    explicit DeletableOriginals(AppModel* model);

    void setItems(std::vector<MediaItem> items);
    // The ids of those jobs, as the deletion and its confirmation take them.
    std::set<std::string> jobIDs() const;

    // Jobs came, went or changed status: the ids may differ.
    Signal<> changed;

private:
    AppModel* model_;
    std::vector<MediaItem> items_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
