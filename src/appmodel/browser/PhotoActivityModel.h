#pragma once
// The photo list's activity line as a model: which slow background work changes the list's figures
// now, told again whenever what it reads changes, and the one action the line offers. Main thread only.
#include "appmodel/browser/PhotoActivity.h"
#include "runtime/Signal.h"

#include <vector>

namespace shrinkwell {

class AppModel;
class MediaListModel;

class PhotoActivityModel {
public:
    PhotoActivityModel(AppModel& model, MediaListModel& list);

    PhotoActivity current() const;
    // The action of the line as `shown`: "Stop" ends the measuring, running or waiting; "Sort Now"
    // sorts the whole list by its current sort at once rather than when reading ends.
    void follow(const PhotoActivity& shown);

    // Something the activity is worked out from changed.
    Signal<> changed;

private:
    AppModel& model_;
    MediaListModel& list_;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
