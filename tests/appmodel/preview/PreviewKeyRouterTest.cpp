/*
 * Sends key events to a PreviewKeyRouter that drives a real PreviewZoomModel. The router's
 * callbacks append words to a log, so a test can compare which actions ran and in what order,
 * while the zoom model shows mode, scale and solo. handle() returns whether the key was consumed;
 * true with an empty log means it was swallowed without an action.
 */
#include "appmodel/preview/PreviewKeyRouter.h"

#include "runtime/MainQueue.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using RouterKey = PreviewKeyRouter::Key;
using RouterMode = PreviewZoomModel::Mode;

// Declaration order matters: zoom is built on main and router on zoom. The picture is 4:3 like the
// container and five times as wide, so fit (800 / 4000 = 0.2) and actual size are clearly apart.
struct KeyRouterTest : ::testing::Test {
    KeyRouterTest() {
        zoom.setReference({4000, 3000});
        zoom.setContainer({800, 600});
        router.close = [this] { log += "close "; };
        router.step = [this](int d) { log += "step" + std::to_string(d) + " "; };
        router.enqueue = [this] { log += "enqueue "; };
        router.choose = [this](int n) { log += "choose" + std::to_string(n) + " "; };
        router.canZoom = [this] { return zoomAllowed; };
        router.canLoupe = [this] { return loupeAllowed; };
        // A video's loupe: the original has no key, Low 1, Medium 2, High 3.
        router.slotWithKey = [](int n) -> std::optional<int> {
            if (n >= 1 && n <= 3) return n;
            return std::nullopt;
        };
        router.beep = [this] { log += "beep "; };
    }
    static RouterKey press(std::string text, RouterKey::Code code = RouterKey::Code::other) {
        RouterKey key;
        key.text = std::move(text);
        key.code = code;
        return key;
    }
    // Works on a copy and changes just the type, so modifiers and the auto-repeat flag carry over
    // to the release.
    static RouterKey release(RouterKey key) {
        key.type = RouterKey::Type::release;
        return key;
    }

    ManualMainQueue main;
    PreviewZoomModel zoom{main, {}};
    PreviewKeyRouter router{zoom};
    std::string log;
    bool zoomAllowed = true, loupeAllowed = true;
};

TEST_F(KeyRouterTest, CtrlReturnQueuesOnceWhileHeld) {
    auto key = press("\r", RouterKey::Code::returnKey);
    key.ctrl = true;
    EXPECT_TRUE(router.handle(key));
    // The repeat and the release are both consumed but queue nothing, so the log holds a single
    // enqueue.
    key.isAutoRepeat = true;
    EXPECT_TRUE(router.handle(key));
    EXPECT_TRUE(router.handle(release(key)));
    EXPECT_EQ(log, "enqueue ");
    key.isAutoRepeat = false;
    key.shift = true;
    EXPECT_FALSE(router.handle(key)) << "Shift+Ctrl+Return passes on";
}

TEST_F(KeyRouterTest, KeysInFit) {
    struct Case {
        RouterKey key;
        bool consumed;
        std::string log;
    };
    auto withCtrl = [](RouterKey key) {
        key.ctrl = true;
        return key;
    };
    // Digits choose on press and not on release. J is consumed although nothing happens, while X,
    // 0 and Ctrl+W are left to others.
    const Case cases[] = {
        {press(" ", RouterKey::Code::space), true, "close "},
        {press("", RouterKey::Code::escape), true, "close "},
        {press("", RouterKey::Code::left), true, "step-1 "},
        {press("", RouterKey::Code::down), true, "step1 "},
        {press("3"), true, "choose3 "},
        {press("0"), false, ""},
        {press("j"), true, ""},
        {press("x"), false, ""},
        {withCtrl(press("w")), false, ""},
        {release(press("3")), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.text + "/" + std::to_string(int(c.key.code)));
        log.clear();
        EXPECT_EQ(router.handle(c.key), c.consumed);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(zoom.mode(), RouterMode::fit);
    }
}

TEST_F(KeyRouterTest, ZoomKeysAndRefusals) {
    zoomAllowed = false;
    loupeAllowed = false;
    // A refused key still counts as consumed; the beep is the answer.
    EXPECT_TRUE(router.handle(press("z")));
    EXPECT_TRUE(router.handle(press("l")));
    EXPECT_TRUE(router.handle(press("+")));
    EXPECT_EQ(log, "beep beep beep ");
    EXPECT_EQ(zoom.mode(), RouterMode::fit);

    zoomAllowed = true;
    // The equals key acts as plus. From fit it goes to scale 1, the next plus doubles it to 2, Z
    // returns to 1 and a second Z to fit.
    EXPECT_TRUE(router.handle(press("=")));
    EXPECT_EQ(zoom.mode(), RouterMode::actualSize) << "plus in fit enters actual size";
    router.handle(press("+"));
    EXPECT_EQ(zoom.scale(), 2);
    router.handle(press("z"));
    EXPECT_EQ(zoom.mode(), RouterMode::actualSize);
    EXPECT_EQ(zoom.scale(), 1) << "Z away from 100% goes back to 100%";
    router.handle(press("z"));
    EXPECT_EQ(zoom.mode(), RouterMode::fit);

    // Minus has nothing to leave in fit, so the mode stays.
    router.handle(press("-"));
    EXPECT_EQ(zoom.mode(), RouterMode::fit);
    zoom.toggle(RouterMode::actualSize);
    router.handle(press(" ", RouterKey::Code::space));
    EXPECT_EQ(zoom.mode(), RouterMode::fit) << "Space leaves zoom before it closes";
}

TEST_F(KeyRouterTest, AHeldDigitSolosTheSlotThatCarriesItsKeyCap) {
    zoom.toggle(RouterMode::loupe);
    log.clear();
    EXPECT_TRUE(router.handle(press("1")));
    EXPECT_EQ(zoom.soloIndex(), 1) << "for a video, key 1 is Low, the slot after the original";
    auto repeat = press("1");
    repeat.isAutoRepeat = true;
    // A held key can arrive as pairs of release and press flagged as auto-repeat. Such a release
    // must not end the solo; only the unflagged release of the same digit does.
    EXPECT_TRUE(router.handle(release(repeat)));
    EXPECT_TRUE(router.handle(repeat));
    EXPECT_EQ(zoom.soloIndex(), 1) << "the repeats of a held key keep the solo";
    EXPECT_TRUE(router.handle(release(press("2"))));
    EXPECT_EQ(zoom.soloIndex(), 1) << "releasing another digit changes nothing";
    EXPECT_TRUE(router.handle(release(press("1"))));
    EXPECT_FALSE(zoom.soloIndex());
    // slotWithKey gives nothing for 4, so even in the loupe the digit falls through to choose.
    EXPECT_TRUE(router.handle(press("4")));
    EXPECT_EQ(log, "choose4 ") << "a digit no slot carries chooses a row";
}

} // namespace
} // namespace shrinkwell
