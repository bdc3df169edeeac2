/*
 * Checks the saving, the "kept as is" mark and the size text that PreviewSizeText derives from an
 * original and a compressed size, for photos and for videos.
 */
#include "appmodel/preview/PreviewSizeText.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(PreviewSizeText, PhotoSavings) {
    struct Case {
        const char* name;
        std::int64_t original, compressed;
        bool estimate;
        std::optional<std::string> saving;
        bool kept;
        std::string text; // checked when set
    };
    // 2000 to 1000 saves half. 1000 to 960 saves 4%, below the 5% a photo needs, so it counts as
    // kept, just like a copy that grew to 1200.
    const std::vector<Case> cases{
        {"half", 2000, 1000, false, "−50%", false, ""},
        {"less than 5% saved", 1000, 960, false, "Kept", true, ""},
        {"larger than the original", 1000, 1200, true, "Kept", true, ""},
        // An empty copy is no saving of 100%, and an unknown original gives no saving at all.
        {"an empty copy", 1000, 0, false, std::nullopt, false, "—"},
        {"an unknown original", 0, 500, false, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = PreviewSizeText::photo(c.original, c.compressed,
                                                 c.estimate ? PreviewSizeText::Precision::approximate
                                                            : PreviewSizeText::Precision::exact);
        EXPECT_EQ(size.saving, c.saving);
        EXPECT_EQ(size.keptAsIs, c.kept);
        EXPECT_EQ(size.isEstimate, c.estimate);
        // Compared in both directions: an estimate must carry the sign and an exact size must not.
        EXPECT_EQ(size.text.starts_with("≈ "), c.estimate);
        if (!c.text.empty()) {
            EXPECT_EQ(size.text, c.text);
        }
    }
}

TEST(PreviewSizeText, VideoSavings) {
    // 400 of 1000 is left, so 60% is saved.
    EXPECT_EQ(PreviewSizeText::video(1000, 400, PreviewSizeText::Precision::approximate)->saving, "−60%");
    const auto notSmaller = PreviewSizeText::video(1000, 1000, PreviewSizeText::Precision::exact);
    // A video that did not shrink shows a dash where a photo shows "Kept"; keptAsIs is set for
    // both.
    EXPECT_EQ(notSmaller->saving, "—");
    EXPECT_TRUE(notSmaller->keptAsIs);
    EXPECT_FALSE(PreviewSizeText::video(0, 400, PreviewSizeText::Precision::exact)) << "no sizes for an item of 0 bytes";
    // With a compressed size of 0 there is still a value, only without a saving; an original of 0
    // gives no value at all.
    EXPECT_FALSE(PreviewSizeText::video(1000, 0, PreviewSizeText::Precision::approximate)->saving);
}

} // namespace
} // namespace shrinkwell
