/*
 * Checks the wording QueueTexts produces for the queue's header, its buttons and its sensor and
 * quiet mode lines. The functions take plain values, so two small builders make the states and no
 * queue is run. Where grouped digits are expected, an EnglishNumbers object fixes the number
 * format for the length of the test.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/QueueTexts.h"
#include "model/media/Format.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// State is filled by position, so the order of these values must follow its declaration. A current
// job brings its file name and a running count of 1; without one they are empty and 0. The last
// member, which photosRunning sets, keeps its default.
QueueTexts::State headerState(bool active, bool current, int pending, bool cancelling = false) {
    return QueueTexts::State{active, current, cancelling, pending, current ? "clip.mov" : "", current ? 1 : 0};
}

QueueTexts::State photosRunning(int running, int pending) {
    return QueueTexts::State{true, true, false, pending, "IMG_2005.JPG", running, true};
}

TEST(QueueHeaderTexts, StatusAndSubtitleFollowTheRun) {
    // Must live until the end of the test, since its destructor resets the number locale. It
    // matters for the 1234 row: the status groups the digits as 1,234, while the subtitle writes
    // them plain.
    const test::EnglishNumbers english;
    const struct {
        QueueTexts::State state;
        std::string status, subtitle, start;
    } cases[] = {
        {headerState(false, false, 0), "Nothing waiting", "", "Start Queue"},
        {headerState(false, false, 3), "Paused \u00b7 3 waiting", "3 waiting \u00b7 paused", "Start Queue"},
        // Started, its first job not taken yet: the queue runs, so the header never says paused.
        {headerState(true, false, 3), "Compressing \u00b7 3 waiting", "3 waiting", "Start Queue"},
        {headerState(false, true, 2), "Finishing the current job, then pausing", "clip.mov \u00b7 2 waiting", "Resume Queue"},
        {headerState(true, true, 0), "Compressing", "clip.mov \u00b7 0 waiting", "Resume Queue"},
        {headerState(true, true, 1234), "Compressing \u00b7 1,234 waiting", "clip.mov \u00b7 1234 waiting", "Resume Queue"},
        {headerState(true, true, 1, true), "Cancelling\u2026", "clip.mov \u00b7 1 waiting", "Resume Queue"},
        // Photos run side by side: the one the queue calls current is not the only one.
        {photosRunning(4, 41), "Compressing \u00b7 41 waiting", "4 photos in progress \u00b7 41 waiting", "Resume Queue"},
        {photosRunning(2, 41), "Compressing \u00b7 41 waiting", "2 photos in progress \u00b7 41 waiting", "Resume Queue"},
        {photosRunning(1, 41), "Compressing \u00b7 41 waiting", "IMG_2005.JPG \u00b7 41 waiting", "Resume Queue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(QueueTexts::status(c.state), c.status);
        // With two or more photos running the subtitle gives their number; with one it falls back
        // to the file name.
        EXPECT_EQ(QueueTexts::subtitle(c.state), c.subtitle);
        // The title follows the current job, not the active flag: a started queue with no job
        // taken yet still reads "Start Queue", and one that is pausing reads "Resume Queue".
        EXPECT_EQ(QueueTexts::startTitle(c.state), c.start);
    }
    // The quit box names what is running the same way.
    EXPECT_EQ(QueueTexts::inProgress(photosRunning(2, 0)), "2 photos in progress");
}

TEST(QueueHeaderTexts, StartIsBlockedWithAReason) {
    const auto waiting = headerState(false, false, 2);
    // An empty result means Start may be used. The second argument tells whether this process may
    // change the queue, the third is the reason if one is known.
    EXPECT_EQ(QueueTexts::startBlocked(waiting, true, std::nullopt), std::nullopt);
    EXPECT_EQ(QueueTexts::startBlocked(headerState(false, false, 0), true, std::nullopt), "Nothing is waiting in the queue");
    // Another process holds the queue: Start would do nothing, so it says why.
    EXPECT_TRUE(QueueTexts::startBlocked(waiting, false, std::nullopt).has_value());
    // A given reason is shown word for word; the case above has none and still must get some text.
    EXPECT_EQ(QueueTexts::startBlocked(waiting, false, std::string("Read only.")), "Read only.");
}

TEST(QueueHeaderTexts, CancelSaysHowManyItStops) {
    const test::EnglishNumbers english;
    // The 3 is the number waiting and must not affect the title. The running count does: 1 keeps
    // the singular wording, 4 names the photos.
    EXPECT_EQ(QueueTexts::cancelTitle(headerState(true, true, 3)), "Cancel Current Job");
    EXPECT_EQ(QueueTexts::cancelTitle(photosRunning(1, 3)), "Cancel Current Job");
    EXPECT_EQ(QueueTexts::cancelTitle(photosRunning(4, 3)), "Cancel 4 Photos");
    EXPECT_EQ(QueueTexts::cancelHelp(photosRunning(4, 3)),
              "Stop the 4 photos in progress. Their partial files are removed; the originals are untouched. Ctrl+.");
}

TEST(QueueHeaderTexts, SensorsAndQuietMode) {
    SensorSnapshot sensors;
    EXPECT_EQ(QueueTexts::fan(sensors), std::nullopt);
    // A reading that rounds to zero says the fan is off, while a missing reading gives no text.
    // Other values are rounded to whole numbers: 1234.6 becomes 1235 and 41.4 becomes 41.
    sensors.fanRPM = 0.4;
    EXPECT_EQ(QueueTexts::fan(sensors), "Fan off");
    sensors.fanRPM = 1234.6;
    EXPECT_EQ(QueueTexts::fan(sensors), "1235 rpm");
    sensors.temperature = 41.4;
    EXPECT_EQ(QueueTexts::temperature(sensors), "41 \u00b0C");

    // The number is the share of time the encoder works. At 0.5 it is reported as 50%; at 0.99 the
    // encoder is as good as unhindered and nothing is added.
    const QuietStatus throttled{true, 0.5, false}, free{true, 0.99, false};
    // A temperature without a fan still makes quiet mode unavailable.
    EXPECT_EQ(QueueTexts::quietInfo(false, true, 3000, throttled), QueueTexts::quietUnavailable);
    const std::string base = "Quiet mode keeps the fan below 3000 rpm by pausing the encoder as needed. The limit is "
                             "set in Settings \u2192 General.";
    EXPECT_EQ(QueueTexts::quietInfo(true, true, 3000, free), base);
    // With quiet mode switched off the throttled status is ignored, so the sentence about the
    // encoder's share needs both the mode and a real slowdown.
    EXPECT_EQ(QueueTexts::quietInfo(true, false, 3000, throttled), base);
    EXPECT_EQ(QueueTexts::quietInfo(true, true, 3000, throttled), base + "\n\nRight now the encoder works 50% of the time.");

    EXPECT_EQ(QueueTexts::remaining(std::nullopt), std::nullopt);
    EXPECT_EQ(QueueTexts::remaining(Seconds{300}), "About 5 min left");
    // Zero seconds still gives a text, a dash, whereas a missing estimate gives none; 300 seconds
    // are 5 minutes.
    EXPECT_EQ(QueueTexts::remaining(Seconds{0}), "\u2014");
}

} // namespace
} // namespace shrinkwell
