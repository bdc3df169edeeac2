/*
 * Checks the words that describe the photo stage, on screen and for accessibility, built from a
 * PhotoFrame and a size text. When the chosen quality is not on show, the waiting reason takes the
 * place of the size and the text adds that the original is shown.
 */
#include "appmodel/preview/PhotoStageCaption.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(PhotoStageCaption, SaysWhatTheStageReallyShows) {
    using Waiting = PhotoFrame::Waiting;
    struct Case {
        const char* name;
        PhotoFrame frame;
        std::string accessibility;
        // True only in the case whose second frame field, the quality on show, is set.
        bool highlighted;
    };
    const std::vector<Case> cases{
        {"the original", {}, "Showing Original, 2 MB", false},
        {"a variant on show", {PhotoQuality::high, PhotoQuality::high, Waiting::none, {}, false},
         "Showing High, 2 MB", true},
        {"a variant being made", {PhotoQuality::smaller, std::nullopt, Waiting::compressing, {}, false},
         "Showing Smaller, Compressing… · Original shown", false},
        {"a variant that cannot be made", {PhotoQuality::balanced, std::nullopt, Waiting::unavailable, "Not on this computer", false},
         "Showing Balanced, Not on this computer · Original shown", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PhotoStageCaption caption{c.frame, "2 MB"};
        EXPECT_EQ(caption.accessibilityText(), c.accessibility);
        EXPECT_EQ(caption.isHighlighted(), c.highlighted);
    }
}

TEST(PhotoStageCaption, ALivePhotosVideoCanBePlayedOnlyWhenItIsHere) {
    PhotoStageCaption caption{{PhotoQuality::high, std::nullopt, PhotoFrame::Waiting::none, {}, true}};
    EXPECT_EQ(caption.liveHelp(), "The video part is not on this computer yet");
    // The flag starts out false, which is why the first help text speaks of an absent video. The
    // quality named in the next one comes from the frame.
    caption.hasLiveVideo = true;
    EXPECT_EQ(caption.liveHelp(), "Play the moving part of this Live Photo as High would save it");
    EXPECT_EQ(caption.liveText(), "Same photo · only the video is compressed");
}

} // namespace
} // namespace shrinkwell
