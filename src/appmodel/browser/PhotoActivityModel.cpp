/*
 * Joins the sources of the activity line: the size resolver, the library scan, the estimate store,
 * the ratio measurer and the list itself. A change in one of them is passed on as a single signal
 * without data, and the line is then computed afresh from their present state, so no copy is kept
 * that could go stale.
 */
#include "appmodel/browser/PhotoActivityModel.h"

#include "appmodel/AppModel.h"
#include "appmodel/ScanController.h"
#include "lists/MediaListModel.h"
#include "photo/estimate/PhotoEstimateStore.h"

namespace shrinkwell {

PhotoActivityModel::PhotoActivityModel(AppModel& model, MediaListModel& list) : model_(model), list_(list) {
    // The list's own signal belongs here because its sort key decides whether sorting now is
    // offered.
    for (Signal<>* source : {&model_.photoResolver().changed, &model_.scan().stateChanged,
                             &model_.photoEstimates().activityChanged, &model_.photoRatioMeasurer().waitingChanged,
                             &list_.stateChanged})
        connections_.push_back(source->connect([this] { changed.emit(); }));
}

PhotoActivity PhotoActivityModel::current() const {
    const PhotoEstimateStore& estimates = model_.photoEstimates();
    // Designated initializers must follow the order in which the input's fields are declared;
    // reordering those fields means reordering these.
    return PhotoActivity::of({.isResolving = model_.photoResolver().isRunning(),
                              .resolutionDone = model_.photoResolver().done(),
                              .resolutionTotal = model_.photoResolver().total(),
                              .isCheckingLibrary = model_.scan().isCheckingLibrary(),
                              .isMeasuring = estimates.isMeasuring(),
                              .measureDone = estimates.progressDone(),
                              .measureTotal = estimates.progressTotal(),
                              .measuringWaits = model_.photoRatioMeasurer().waits(),
                              .sortKey = list_.sort().key});
}

void PhotoActivityModel::follow(const PhotoActivity& shown) {
    // Acts on the line passed in, not on the present state, so the action fits what was on screen
    // even if the work has moved on. A line that offers nothing does nothing.
    if (shown.kind == PhotoActivity::Kind::measuring) return model_.photoRatioMeasurer().stop();
    if (shown.offersSortNow) list_.handle({.kind = MediaListEvent::Kind::resort});
}

} // namespace shrinkwell
