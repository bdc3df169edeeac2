/*
 * Forwards questions and subscriptions to the estimate store that the model owns, keeping no
 * estimates here.
 */
#include "appmodel/PhotoEstimates.h"

#include "appmodel/AppModel.h"

namespace shrinkwell {

bool PhotoEstimates::isMeasuring() const { return model_.photoEstimates().isMeasuring(); }

std::vector<Connection> PhotoEstimates::onChange(const std::function<void()>& slot) {
    PhotoEstimateStore& store = model_.photoEstimates();
    // The slot hangs on both signals, so a change to either runs it, and the caller receives both
    // connections.
    std::vector<Connection> connections;
    connections.push_back(store.exactChanged.connect(slot));
    connections.push_back(store.ratiosChanged.connect(slot));
    return connections;
}

Connection PhotoEstimates::onActivityChange(const std::function<void()>& slot) {
    return model_.photoEstimates().activityChanged.connect(slot);
}

} // namespace shrinkwell
