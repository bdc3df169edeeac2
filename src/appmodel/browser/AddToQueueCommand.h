#pragma once
// Add to Queue over a selection: what a press would add, worked out again as jobs come and go and as
// items are found processed, and the press itself. Without a model nothing can be added. Main thread only.
#include "appmodel/AddToQueueAction.h"
#include "model/media/MediaItem.h"
#include "runtime/Signal.h"

#include <vector>

namespace shrinkwell {

class AppModel;

class AddToQueueCommand {
public:
    AddToQueueCommand(AppModel* model, SelectionList list);

    void setItems(std::vector<MediaItem> items);
    const AddToQueueAction& action() const { return action_; }
    // Queues the selection when the action adds anything.
    void press();

    // The action changed (or may have).
    Signal<> changed;

private:
    void refresh();

    AppModel* model_;
    SelectionList list_;
    std::vector<MediaItem> items_;
    AddToQueueAction action_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
