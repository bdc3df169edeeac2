#pragma once
// The photo estimates as the screens read them: whether a measuring run is going and the change
// signals they follow. A small value over the model; main thread only.
#include "runtime/Signal.h"

#include <functional>
#include <vector>

namespace shrinkwell {

class AppModel;

class PhotoEstimates {
public:
    explicit PhotoEstimates(AppModel& model) : model_(model) {}

    // A run measures ratios or exact sizes.
    bool isMeasuring() const;

    // Calls `slot` after measured ratios or exact sizes changed.
    std::vector<Connection> onChange(const std::function<void()>& slot);
    // Calls `slot` after a run started, moved on or ended.
    Connection onActivityChange(const std::function<void()>& slot);

private:
    AppModel& model_;
};

} // namespace shrinkwell
