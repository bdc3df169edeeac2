#pragma once
// "Estimated Copy Size": the measured estimate or rough guess of one video with the buttons that
// start, follow and stop its estimates, or the totals over several videos with a batch estimate.
#include "ui/inspector/InspectorEnvironment.h"
#include "ui/inspector/InspectorSection.h"

namespace shrinkwell {

class EstimateSection : public QWidget {
    Q_OBJECT

public:
    EstimateSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items, InspectorDensity density,
                    QWidget* parent = nullptr);
    InspectorSection* section() const { return section_; }

private:
    InspectorSection* section_;
};

} // namespace shrinkwell
