#pragma once
// The words of the caption over a photo on the preview's stage: which version is chosen, whether
// it is what the stage shows, and, for a Live Photo, what playing its video shows.
#include "appmodel/preview/PreviewController.h"

#include <optional>
#include <string>

namespace shrinkwell {

struct PhotoStageCaption {
    PhotoFrame frame;
    std::optional<std::string> detail; // the chosen version's size line
    bool hasLiveVideo = false;

    std::string title() const;
    std::optional<std::string> status() const;
    std::string accessibilityText() const;
    // Live Photos only.
    std::string liveText() const;
    std::string liveHelp() const;
    // The chip stands out while the chosen variant is on show.
    bool isHighlighted() const { return frame.selected && frame.waiting == PhotoFrame::Waiting::none; }
};

} // namespace shrinkwell
