/*
 * Puts the state of the stage's photo frame into words. Each text is worked out from the struct's
 * fields when it is asked for, and title() and status() are the parts from which the longer texts
 * are built.
 */
#include "appmodel/preview/PhotoStageCaption.h"

namespace shrinkwell {

std::string PhotoStageCaption::title() const {
    return frame.selected ? PreviewSession::title(*frame.selected) : "Original";
}

std::optional<std::string> PhotoStageCaption::status() const {
    switch (frame.waiting) {
    case PhotoFrame::Waiting::none: return std::nullopt;
    case PhotoFrame::Waiting::compressing: return "Compressing… · Original shown";
    case PhotoFrame::Waiting::loading: return "Loading…";
    case PhotoFrame::Waiting::unavailable: return frame.unavailable + " · Original shown";
    }
    // Gives a waiting value outside the enumeration no status.
    return std::nullopt;
}

std::string PhotoStageCaption::accessibilityText() const {
    std::string text = "Showing " + title();
    // The size belongs to the chosen version, so it is left out while something else is on the
    // stage.
    if (frame.waiting == PhotoFrame::Waiting::none && detail) text += ", " + *detail;
    if (const auto s = status()) text += ", " + *s;
    return text;
}

std::string PhotoStageCaption::liveText() const {
    return frame.selected ? "Same photo · only the video is compressed" : "Photo and video as in the library";
}

std::string PhotoStageCaption::liveHelp() const {
    if (!hasLiveVideo) return "The video part is not on this computer yet";
    return "Play the moving part of this Live Photo as " + title() + " would save it";
}

} // namespace shrinkwell
