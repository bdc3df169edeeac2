#pragma once
// "Encoding Settings": the application-wide resolution, frame-rate limit, encoder speed, scaler and
// audio choices, what a single copy will look like, the planned encoder, and Dolby Vision notes
// (those stay visible while the section is collapsed).
#include "ui/inspector/InspectorEnvironment.h"
#include "ui/inspector/InspectorSection.h"

namespace shrinkwell {

class EncodingSettingsSection : public QWidget {
    Q_OBJECT

public:
    EncodingSettingsSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items,
                            InspectorDensity density, QWidget* parent = nullptr);
    InspectorSection* section() const { return section_; }

private:
    InspectorSection* section_;
};

} // namespace shrinkwell
