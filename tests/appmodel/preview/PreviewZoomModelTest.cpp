/*
 * Puts a PreviewZoomModel through its three modes, fit, actual size and loupe, and checks scale,
 * centre, pinching, panning and the pictures loaded for the zoomed view; the last two tests check
 * LoupeGeometry on its own. The model needs the picture size, the stage size and the display scale
 * before its numbers mean anything, so the fixture sets them first. Pictures come from counting
 * fakes through a serial queue and arrive by way of the main queue, so tests drain before they
 * look at images.
 */
#include "appmodel/preview/PreviewZoomModel.h"

#include "PumpMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>

namespace shrinkwell {
namespace {

using Mode = PreviewZoomModel::Mode;

// A 6000 × 4000 photo on a 1200 × 800 point stage at display scale 2: the fit scale is 0.4.
struct ZoomModelTest : ::testing::Test {
    void SetUp() override { geometry({6000, 4000}); }
    // At display scale 2 the 6000 × 4000 pixels take 3000 × 2000 points at 100%. 1200 / 3000 and
    // 800 / 2000 are both 0.4, so the fitted picture fills the stage without bars.
    void geometry(ZoomSize reference, ZoomSize container = {1200, 800}) {
        zoom.setReference(reference);
        zoom.setContainer(container);
        zoom.setDisplayScale(2);
    }
    // The fakes ignore the path, so the names in the tests need no file behind them. A call is
    // counted before it fails, so failed attempts show up in the counts too.
    PreviewZoomModel::Services services() {
        PreviewZoomModel::Services s;
        s.fullImage = [this](const std::filesystem::path&, std::stop_token) -> std::optional<Bitmap> {
            ++decodes;
            if (failDecodes) return std::nullopt;
            return Bitmap{2, 2, 4, 8, std::vector<std::uint8_t>(16)};
        };
        s.frame = [this](const std::filesystem::path&, double, std::stop_token) -> std::optional<Bitmap> {
            ++grabs;
            if (failDecodes) return std::nullopt;
            return Bitmap{2, 2, 4, 8, std::vector<std::uint8_t>(16)};
        };
        return s;
    }
    void drain() {
        // The zoom queue is serial: one more request behind ours finishes after it.
        zoom.frame("/nonexistent", 0, "drain");
        // Either outcome ends the wait: the picture arrives, or a failed grab takes its key out of
        // requested. Waiting for the picture alone would run into the time limit when failDecodes
        // is set.
        test::pumpUntil(main, [&] { return zoom.images().contains("drain") || !zoom.requested().contains("drain"); });
    }

    ManualMainQueue main;
    // Atomic because the services count on the zoom queue while the test reads the numbers.
    std::atomic<int> decodes = 0, grabs = 0;
    bool failDecodes = false;
    // Declared last, so it is built after the main queue and the counters its services use, and
    // destroyed before them.
    PreviewZoomModel zoom{main, services()};
};

TEST_F(ZoomModelTest, ToggleSwitchesModesAndAReturnToFitForgetsThePictures) {
    zoom.toggle(Mode::actualSize);
    EXPECT_EQ(zoom.mode(), Mode::actualSize);
    EXPECT_TRUE(zoom.isActualSize());
    EXPECT_EQ(zoom.magnificationTitle(), "100%");
    zoom.decode("/a.heic", "original");
    drain();
    EXPECT_TRUE(zoom.image("original"));

    zoom.setCenter({0.9, 0.1});
    zoom.toggle(Mode::loupe);
    EXPECT_EQ(zoom.mode(), Mode::loupe) << "actual size switches straight to the loupe";
    EXPECT_EQ(zoom.scale(), 1);
    EXPECT_EQ(zoom.center(), (ZoomPoint{0.9, 0.1})) << "the loupe keeps the centre";
    EXPECT_TRUE(zoom.image("original")) << "still zoomed: the pictures stay";

    // Toggling the mode that is already on leads back to fit, while toggling the other one
    // switches over. Going back to fit also empties requested, so the same keys can be decoded
    // again at the next zoom.
    zoom.toggle(Mode::loupe);
    EXPECT_EQ(zoom.mode(), Mode::fit);
    EXPECT_TRUE(zoom.images().empty());
    EXPECT_TRUE(zoom.requested().empty());
}

TEST_F(ZoomModelTest, EnteringActualSizeClampsTheCentreForOneHundredPercent) {
    zoom.setCenter({0.0, 1.0});
    zoom.toggle(Mode::actualSize);
    // 3000 × 2000 points at 100%: the stage's half (600, 400) is as far as the centre may go.
    EXPECT_DOUBLE_EQ(zoom.center().x, 600.0 / 3000);
    EXPECT_DOUBLE_EQ(zoom.center().y, 1 - 400.0 / 2000);
    // The clamp moved the centre to (0.2, 0.8). The left edge is then at 600 - 0.2 × 3000 = 0 and
    // the top at 400 - 0.8 × 2000 = -1200, which puts the bottom edge exactly on the stage's 800.
    const ZoomRect r = zoom.displayedRect();
    EXPECT_EQ(r, (ZoomRect{0, 800 - 2000, 3000, 2000})) << "no empty margin panned into view";
}

TEST_F(ZoomModelTest, ZoomStepsUpAndDown) {
    struct Case {
        const char* name;
        Mode mode;
        ZoomSize reference;
        double from;
        bool in;
        std::optional<double> to; // none: back to fit
    };
    // The 100 × 50 picture takes 50 × 25 points, so its fit scale is the smaller of 1200 / 50 = 24
    // and 800 / 25 = 32. That lies above the usual top of 8, and actual size may go up to it while
    // the loupe may not. 2.0005 counts as 2 already, so a step down goes to 1 and not to 2.
    const Case cases[] = {
        {"1 → 2", Mode::actualSize, {6000, 4000}, 1, true, 2},
        {"4 → 8", Mode::actualSize, {6000, 4000}, 4, true, 8},
        {"8 stays at the top", Mode::actualSize, {6000, 4000}, 8, true, 8},
        {"a tiny picture goes on to its fit scale", Mode::actualSize, {100, 50}, 8, true, 24},
        {"the loupe stops at 8", Mode::loupe, {100, 50}, 8, true, 8},
        {"3 → 2", Mode::actualSize, {6000, 4000}, 3, false, 2},
        {"2.0005 → 1", Mode::actualSize, {6000, 4000}, 2.0005, false, 1},
        {"1 leaves actual size", Mode::actualSize, {6000, 4000}, 1, false, std::nullopt},
        {"the loupe stays at 1", Mode::loupe, {6000, 4000}, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new key puts the model back to fit, so the toggle below enters the mode instead of
        // leaving it. It also clears the picture size, so geometry has to follow it.
        zoom.follow(c.name);
        geometry(c.reference);
        zoom.toggle(c.mode);
        zoom.setScale(c.from);
        c.in ? zoom.zoomIn() : zoom.zoomOut();
        if (c.to) {
            EXPECT_EQ(zoom.mode(), c.mode);
            EXPECT_NEAR(zoom.scale(), *c.to, 1e-9);
        } else {
            EXPECT_EQ(zoom.mode(), Mode::fit);
        }
    }
}

TEST_F(ZoomModelTest, WhatTheControlsMayDo) {
    EXPECT_FALSE(zoom.canZoomIn());
    EXPECT_FALSE(zoom.canZoomOut());
    zoom.zoomIn();
    EXPECT_EQ(zoom.mode(), Mode::fit) << "zoom in does nothing in fit";
    zoom.toggle(Mode::loupe);
    // At 1 the loupe has no smaller step, while actual size can still zoom out at its scale, since
    // that leads on to fit.
    EXPECT_FALSE(zoom.canZoomOut());
    EXPECT_TRUE(zoom.canZoomIn());
    zoom.setScale(8);
    EXPECT_FALSE(zoom.canZoomIn());
    zoom.toggle(Mode::actualSize);
    EXPECT_TRUE(zoom.canZoomOut());
    zoom.setScale(0.4);
    EXPECT_EQ(zoom.magnificationTitle(), "40%");
    // The answer depends on the scale being 100%, not just on the toggle that led here.
    EXPECT_FALSE(zoom.isActualSize());
    zoom.setScale(2);
    EXPECT_EQ(zoom.magnificationTitle(), "200%");
}

TEST_F(ZoomModelTest, ZoomingKeepsThePointUnderTheAnchor) {
    zoom.toggle(Mode::actualSize);
    zoom.setCenter({0.5, 0.5});
    // At 100% the picture is 3000 × 2000 points around the middle: (300, 200) shows picture point p.
    const ZoomRect before = zoom.displayedRect();
    const ZoomPoint anchor{300, 200};
    // The rectangle starts at (600 - 1500, 400 - 1000) = (-900, -600), so p is (1200 / 3000, 800 /
    // 2000) = (0.4, 0.4).
    const ZoomPoint p{(anchor.x - before.x) / before.width, (anchor.y - before.y) / before.height};
    zoom.setScale(2, anchor);
    const ZoomRect after = zoom.displayedRect();
    // At scale 2 the picture is 6000 × 4000 points. To keep p under the anchor it has to start at
    // 300 - 0.4 × 6000 = -2100 and 200 - 0.4 × 4000 = -1400.
    EXPECT_NEAR(after.x + p.x * after.width, anchor.x, 1e-6);
    EXPECT_NEAR(after.y + p.y * after.height, anchor.y, 1e-6);
}

TEST_F(ZoomModelTest, APinchEntersActualSizeFromTheFittedPictureWithinItsBounds) {
    zoom.pinch(-0.2, {600, 400});
    EXPECT_EQ(zoom.mode(), Mode::fit) << "a narrowing pinch in fit does nothing";

    zoom.pinch(0.0001, {600, 400});
    EXPECT_EQ(zoom.mode(), Mode::actualSize);
    // The amount is relative: the new scale is the old one times 1 + amount, and the first pinch
    // starts from the fit scale of 0.4, not from 100%.
    EXPECT_NEAR(zoom.scale(), 0.4 * 1.0001, 1e-9);
    EXPECT_NEAR(zoom.center().x, 0.5, 1e-9);

    // 0.4 × 0.1 would give about 0.04, so the lower bound of 0.8 × 0.4 = 0.32 takes over.
    zoom.pinch(-0.9, {600, 400});
    EXPECT_NEAR(zoom.scale(), 0.32, 1e-9) << "never below 80% of the fit scale";
    // Each pinch of 1 doubles the scale: from 0.32 the fifth would reach 10.24, so the rest of the
    // loop pushes against the bound.
    for (int i = 0; i < 20; ++i) zoom.pinch(1, {600, 400});
    EXPECT_NEAR(zoom.scale(), 8, 1e-9) << "never above 8";
}

TEST_F(ZoomModelTest, EndingAPinchNearTheFitScaleReturnsToFit) {
    struct Case {
        double amount;
        Mode after;
    };
    // 0.04 lands on the edge, which still counts as near. 0.05 gives 0.42 and stays zoomed.
    for (const Case& c : {Case{0.04, Mode::fit}, Case{0.05, Mode::actualSize}}) {
        SCOPED_TRACE(c.amount);
        zoom.follow(std::to_string(c.amount));
        geometry({6000, 4000});
        zoom.pinch(c.amount, {600, 400}); // 0.4 × 1.04 = 0.416 is the edge
        zoom.endPinch(PreviewZoomModel::Settle::yes);
        EXPECT_EQ(zoom.mode(), c.after);
    }
}

TEST_F(ZoomModelTest, APinchPastTheEdgeSettlesBackAfterTheGesture) {
    zoom.toggle(Mode::actualSize);
    zoom.setCenter({0.0, 0.0});
    zoom.pinch(0.01, {600, 400});
    // The centre was clamped to the top-left corner. The fingers then move 500 points right and
    // 300 down, and the picture point under them would pull the picture away from that corner. The
    // clamp keeps the centre, and the part that does not fit is held in pinchShift until the pinch
    // ends.
    zoom.pinch(0.01, {1100, 700});
    // Holding the picture's point under the fingers pushed it past the clamp.
    EXPECT_FALSE(zoom.pinchShift().isZero());
    zoom.endPinch(PreviewZoomModel::Settle::yes);
    EXPECT_TRUE(zoom.pinchShift().isZero());
    EXPECT_TRUE(zoom.isSettling());
    main.pump();
    EXPECT_FALSE(zoom.isSettling()) << "settling lasts one turn of the main queue";
}

TEST_F(ZoomModelTest, PinchingInTheLoupeGathersSteps) {
    zoom.toggle(Mode::loupe);
    // In the loupe an amount is not a factor on the scale: the amounts add up, and 0.2 is still
    // too little for a step.
    zoom.pinch(0.1, {10, 10});
    zoom.pinch(0.1, {10, 10});
    EXPECT_EQ(zoom.scale(), 1);
    zoom.pinch(0.1, {10, 10});
    EXPECT_EQ(zoom.scale(), 2) << "the third tenth makes a step";
    zoom.setScale(1);
    // Enough for a whole step down at once. A pinch at 1 closes the loupe, whereas zoomOut at 1
    // leaves it open.
    zoom.pinch(-0.3, {10, 10});
    EXPECT_EQ(zoom.mode(), Mode::fit) << "narrowing at 1 closes the loupe";
}

TEST_F(ZoomModelTest, PanningFollowsTheDeltaOnlyInActualSize) {
    zoom.pan({100, 0});
    EXPECT_EQ(zoom.center(), (ZoomPoint{0.5, 0.5}));
    zoom.toggle(Mode::actualSize);
    // The delta is in points and the picture is 3000 points wide, so -300 moves the centre by 0.1
    // to 0.6. The huge delta below stops at 0.8, where the right edge meets the stage.
    zoom.pan({-300, 0});
    EXPECT_NEAR(zoom.center().x, 0.5 + 300.0 / 3000, 1e-9) << "dragging left shows more of the right";
    zoom.pan({-100000, 0});
    EXPECT_NEAR(zoom.center().x, 1 - 600.0 / 3000, 1e-9) << "stops at the edge";
}

TEST_F(ZoomModelTest, FollowingAnotherItemResetsAllButTheStage) {
    zoom.follow("photos:A");
    zoom.toggle(Mode::loupe);
    zoom.setPinned(true);
    zoom.setSoloIndex(2);
    // Following the item that is already shown must not undo the user's zoom, so the same key is a
    // no-op.
    zoom.follow("photos:A");
    EXPECT_EQ(zoom.mode(), Mode::loupe) << "the same key changes nothing";
    zoom.follow("photos:B");
    EXPECT_EQ(zoom.mode(), Mode::fit);
    EXPECT_FALSE(zoom.isPinned());
    EXPECT_FALSE(zoom.soloIndex());
    // The picture size belongs to the item and is unknown until it is set again; the stage stays
    // as large as it was.
    EXPECT_TRUE(zoom.viewport().reference.isZero());
    EXPECT_EQ(zoom.viewport().container, (ZoomSize{1200, 800}));
}

TEST_F(ZoomModelTest, DecodesRunOncePerKeyAndLateOnesForAnotherItemAreDropped) {
    zoom.follow("photos:A");
    zoom.toggle(Mode::actualSize);
    zoom.decode("/a.heic", "original");
    // The key is already in requested, so this call starts nothing and the count stays at 1.
    zoom.decode("/a.heic", "original");
    drain();
    EXPECT_EQ(decodes, 1);

    zoom.decode("/a.heic", "high");
    // The main queue has not been pumped since the decode was asked for, so its result can be
    // delivered only after the item has changed.
    zoom.follow("photos:B");
    drain();
    EXPECT_FALSE(zoom.image("high")) << "the result belongs to the item before";
}

TEST_F(ZoomModelTest, AFailedDecodeStaysAskedForButAFailedFrameGrabIsRetried) {
    failDecodes = true;
    zoom.toggle(Mode::actualSize);
    zoom.decode("/bad.heic", "original");
    zoom.frame("/bad.mov", 1, "original@1.00");
    drain();
    // A key that stays in requested is not decoded again, so a broken photo is tried once. The
    // failed frame gives its key back, and the next call for that time may try again.
    EXPECT_TRUE(zoom.requested().contains("original"));
    EXPECT_FALSE(zoom.requested().contains("original@1.00"));
}

TEST_F(ZoomModelTest, ANewVideoTimeDropsTheFramesOfTheOldOne) {
    zoom.toggle(Mode::actualSize);
    zoom.setVideoTime(10);
    zoom.frame("/v.mov", 10, "original@10.00");
    drain();
    // A difference of 0.0004 s counts as the same time and keeps the frame. 0.01 s, one step in
    // the two decimals of the frame keys, is a new time and clears all pictures, the one from
    // drain included.
    zoom.setVideoTime(10.0004);
    EXPECT_TRUE(zoom.image("original@10.00"));
    zoom.setVideoTime(10.01);
    EXPECT_TRUE(zoom.images().empty());
}

TEST(ZoomGeometryTest, LoupeRegionStaysInsideThePicture) {
    struct Case {
        const char* name;
        ZoomPoint center;
        ZoomSize view, reference;
        ZoomRect region;
    };
    // The region is view / picture on each axis, at most 1: 100 / 1000 gives 0.1, and 800 / 400 is
    // cut to 1. At a corner the region keeps its size and moves inward, so centre 1 starts at 0.9.
    // A picture without a size gives the whole area.
    const Case cases[] = {
        {"a tile larger than the picture", {0.5, 0.5}, {800, 800}, {400, 200}, {0, 0, 1, 1}},
        {"the top-left corner", {0, 0}, {100, 100}, {1000, 1000}, {0, 0, 0.1, 0.1}},
        {"the bottom-right corner", {1, 1}, {100, 100}, {1000, 1000}, {0.9, 0.9, 0.1, 0.1}},
        {"no picture", {0.3, 0.3}, {100, 100}, {0, 0}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomRect r = LoupeGeometry::region(c.center, c.view, c.reference);
        EXPECT_NEAR(r.x, c.region.x, 1e-9);
        EXPECT_NEAR(r.y, c.region.y, 1e-9);
        EXPECT_NEAR(r.width, c.region.width, 1e-9);
        EXPECT_NEAR(r.height, c.region.height, 1e-9);
    }
}

TEST(ZoomGeometryTest, PointerPointsMapOntoTheFittedPictureOnly) {
    // 2000 × 1000 fitted into 1000 × 1000: drawn at y 250 to 750.
    EXPECT_FALSE(LoupeGeometry::normalizedPoint({500, 100}, {2000, 1000}, {1000, 1000})) << "over the bar";
    // The point is measured inside the drawn picture, not the container: x is 250 / 1000 = 0.25
    // and y is (500 - 250) / 500 = 0.5.
    const auto p = LoupeGeometry::normalizedPoint({250, 500}, {2000, 1000}, {1000, 1000});
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (ZoomPoint{0.25, 0.5}));
    // A picture without a size has no point to map to, so the answer is empty.
    EXPECT_FALSE(LoupeGeometry::normalizedPoint({1, 1}, {0, 0}, {1000, 1000}));
}

} // namespace
} // namespace shrinkwell
