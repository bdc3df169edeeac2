// The Compare window's rules: the first range, the length picker, the variant list, which samples
// still need an encode, the queue notices, the columns of the stage and the chrome while playing.
#include "appmodel/compare/ComparisonSession.h"

#include "PlayerClips.h"
#include "ProbeFixtures.h"
#include "PumpMainQueue.h"
#include "VirtualPlayerClock.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Phase = ComparisonSession::Phase;

// Runs the session against a real ComparisonModel whose services are replaced, so an "encode" is a
// copy of one small clip and time moves when a test advances the manual queue. SetUp builds the
// model first and then the session on top of it. A test opens an item, changes the range or the
// variants, and calls prepared() when it needs encoded samples on the stage. The queue callbacks
// read and change the fixture's flags and counters, which is how a test picks the answer and
// counts the beeps.
class ComparisonSessionTest : public ::testing::Test {
protected:
    ManualMainQueue main;
    // Built from the queue above, so it must stay declared after it. The model and the session
    // come last, so they are destroyed before the queue, the clock and the folder they use.
    test::VirtualPlayerClock clock{main};
    test::TempDir dir;
    fs::path clip = test::playerClip();
    // Calls to enqueueAgain that were not refused, and beeps asked for by the session.
    int added = 0, beeps = 0;
    bool reencodable = true, refuseAsCopy = false;
    std::unique_ptr<ComparisonModel> comparison;
    std::unique_ptr<ComparisonSession> session;

    void SetUp() override {
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, with
        // no model built.
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
        // The workspace is rooted in this folder. The check for leftover samples after close()
        // needs Temp to exist, because fs::is_empty throws on a missing path.
        fs::create_directories(dir.path() / "Temp");
        ComparisonModel::Services services{
            .discover = [] { return Toolchain{}; },
            .locate = [this](const MediaItem&, bool, const std::function<void(double)>&) { return std::optional(clip); },
            .probe = [](const Toolchain&, const fs::path&, std::stop_token) {
                // The same probe answers for whatever path is asked about, which fits because the
                // samples are copies of this clip.
                return test::playerClipProbe();
            },
            .encode = [this](const Toolchain&, const MediaItem&, const fs::path&, const ProbeResult&,
                             const EncodingProfile&, double, double, const fs::path& output,
                             const ComparisonModel::NoteHandler&, std::stop_token) { fs::copy_file(clip, output); },
            .workspace = [this] { return Workspace(dir.path()); },
            .makePlayer = [this] { return std::make_unique<Player>(main, Player::SoundFactory{}, &clock); },
        };
        comparison = std::make_unique<ComparisonModel>(main, std::move(services), clock);
        // The callbacks read the flags at the time of the call, so a test can change the answer
        // after the session is built.
        ComparisonSession::Queueing queueing{
            .canReencode = [this](const MediaItem&) { return reencodable; },
            .enqueueAgain = [this](const MediaItem&, const EncodingProfile&) {
                if (refuseAsCopy) reencodable = false; // the journal showed it to be an imported copy
                // The first accepted call returns 1 and raises the count to 1; the next finds 1
                // and returns 0, which the session reports as already queued. A refused call stops
                // at the first condition and leaves the count alone.
                return !refuseAsCopy && added++ == 0 ? 1 : 0;
            },
            .beep = [this] { ++beeps; },
        };
        session = std::make_unique<ComparisonSession>(main, ComparisonRequest{MediaSource::file(clip.string()), {}},
                                                      *comparison, queueing);
    }
    void TearDown() override {
        // The model is null when SetUp stopped at the missing clip.
        if (comparison) comparison->stop();
    }

    // Only the length differs between tests. The file name is what the window title shows.
    MediaItem video(double duration) const {
        MediaItem i;
        i.source = MediaSource::file(clip.string());
        i.filename = "clip.mp4";
        i.duration = Seconds{duration};
        i.width = 320;
        i.height = 240;
        return i;
    }
    // Encodes what is missing and pumps the main queue until the stage appears. A false result
    // means it did not appear within 30 seconds, so callers assert on it and print the model's
    // state text.
    bool prepared() {
        session->encode(false);
        return test::pumpUntil(main, [&] { return session->phase() == Phase::stage; }, std::chrono::seconds(30));
    }
};

TEST_F(ComparisonSessionTest, OpeningPicksTheMiddleOfTheClip) {
    struct Case {
        double duration, length, start;
    };
    // The sample is centred: a 60 second clip with a 10 second sample starts at (60 - 10) / 2 =
    // 25. A 6 second clip is taken whole from 0, and an unknown length, given as 0, gets 10
    // seconds from 0.
    for (auto c : {Case{6, 6, 0}, Case{60, 10, 25}, Case{0, 10, 0}}) {
        SCOPED_TRACE(c.duration);
        // A new session for each case, because the waiting phase exists only before open().
        ComparisonSession fresh(main, session->request(), *comparison, {});
        EXPECT_EQ(fresh.phase(), Phase::waiting);
        fresh.open(video(c.duration));
        EXPECT_EQ(fresh.length(), c.length);
        EXPECT_EQ(fresh.start(), c.start);
        EXPECT_EQ(fresh.variants().size(), 4u);
        EXPECT_EQ(fresh.phase(), Phase::setup);
        EXPECT_EQ(fresh.windowTitle(), "Compare — clip.mp4");
    }
}

TEST_F(ComparisonSessionTest, AVanishedItemSaysSoInsteadOfWaitingForever) {
    session->open(std::nullopt);
    EXPECT_EQ(session->phase(), Phase::unavailable);
    EXPECT_EQ(session->windowTitle(), "Compare");
    session->encode(false);
    // The encode request was ignored: with no item the model must not leave idle.
    EXPECT_EQ(comparison->state().kind, ComparisonModel::State::Kind::idle);
}

TEST_F(ComparisonSessionTest, RangeCaptionAndLengthChoices) {
    EXPECT_EQ(ComparisonSession::sampleRange(Seconds{0}, Seconds{10}, Seconds{83}), "Sample 0:00–0:10 of 1:23");
    // 80 + 10 would end at 90, so the end is cut to the clip's 83 seconds, 1:23.
    EXPECT_EQ(ComparisonSession::sampleRange(Seconds{80}, Seconds{10}, Seconds{83}), "Sample 1:20–1:23 of 1:23");
    // With an unknown length neither the end nor the total can be given, so both become dashes.
    EXPECT_EQ(ComparisonSession::sampleRange(Seconds{0}, Seconds{10}, Seconds{0}), "Sample 0:00–— of —");

    struct Case {
        double duration;
        std::vector<std::string> titles;
    };
    // Fixed lengths are offered when they fit. "Entire clip" joins them at 12 seconds but not at
    // 25, where a whole encode is no longer a short sample, and stands alone at 4. An unknown
    // length gets the three fixed choices.
    for (const auto& c : {Case{4, {"Entire clip"}}, Case{12, {"5 seconds", "10 seconds", "Entire clip"}},
                          Case{25, {"5 seconds", "10 seconds", "20 seconds"}},
                          Case{0, {"5 seconds", "10 seconds", "20 seconds"}}}) {
        SCOPED_TRACE(c.duration);
        session->open(video(c.duration));
        std::vector<std::string> titles;
        for (auto& choice : session->lengthChoices()) titles.push_back(choice.title);
        EXPECT_EQ(titles, c.titles);
    }

    session->open(video(7.5));
    EXPECT_EQ(session->length(), 7.5) << "a short clip opens on its whole length";
    // A sample as long as the clip leaves no room to move its start.
    EXPECT_FALSE(session->hasStartRange());
    session->open(video(22));
    session->setLength(5);
    // 17 is the last start that fits 5 seconds into 22. Growing the sample to 20 leaves 22 - 20 =
    // 2, so setLength has to pull the start back.
    session->setStart(17);
    session->setLength(20);
    EXPECT_EQ(session->start(), 2) << "the range never runs past the end";
}

TEST_F(ComparisonSessionTest, VariantListStaysBetweenOneSampleAndSixColumns) {
    session->open(video(2));
    // The higher index goes first, so that index 2 still names the same variant afterwards. What
    // remains is the original and one sample.
    session->removeVariant(session->variants()[3].id);
    session->removeVariant(session->variants()[2].id);
    EXPECT_EQ(session->samplesNeeded(), 1);
    session->addVariant();
    ASSERT_EQ(session->variants().size(), 3u);
    // Removal goes by id, so a copy needs its own even though its title is the same.
    EXPECT_NE(session->variants()[2].id, session->variants()[1].id);
    EXPECT_EQ(session->variants()[2].title(), session->variants()[1].title()) << "a copy of the last sample";
    while (session->canAddVariant()) session->addVariant();
    EXPECT_EQ(session->variants().size(), 6u);
    // At six columns another add is ignored, also when the caller skips canAddVariant().
    session->addVariant();
    EXPECT_EQ(session->variants().size(), 6u);

    session->removeVariant(session->variants()[5].id);
    // The list closes up after each removal, so index 1 is the next sample each time. Six variants
    // less one and less four leave just the original.
    for (int i = 0; i < 4; ++i) session->removeVariant(session->variants()[1].id);
    session->addVariant();
    ASSERT_EQ(session->variants().size(), 2u);
    EXPECT_FALSE(session->variants()[1].isOriginal) << "with no sample left the request's profile makes one";
}

TEST_F(ComparisonSessionTest, OnlyMissingSamplesCountAndTheStageKeepsThem) {
    session->open(video(2));
    session->removeVariant(session->variants()[3].id);
    // Three variants remain, and the original needs no encode.
    EXPECT_EQ(session->samplesToEncode(), 2);
    ASSERT_TRUE(prepared()) << comparison->state().text;
    EXPECT_EQ(session->samplesToEncode(), 0);

    session->leaveStage();
    EXPECT_EQ(session->phase(), Phase::setup);
    EXPECT_EQ(session->samplesToEncode(), 0) << "going back keeps the samples";
    // A sample belongs to its range, so a new length makes both missing. Returning to 2 seconds
    // finds the earlier ones again without an encode.
    session->setLength(1);
    EXPECT_EQ(session->samplesToEncode(), 2);
    session->setLength(2);
    EXPECT_EQ(session->samplesToEncode(), 0);
    session->addVariantFromStage();
    EXPECT_EQ(session->samplesNeeded(), 3);
    EXPECT_EQ(session->samplesToEncode(), 0) << "a copy of an encoded sample shares its sample";

    session->close();
    // Closing drops the samples and their files, so the three still listed would each need an
    // encode again.
    EXPECT_EQ(session->samplesToEncode(), 3);
    EXPECT_TRUE(fs::is_empty(dir.path() / "Temp"));
}

TEST_F(ComparisonSessionTest, QueueNoticesAndTheirTime) {
    session->open(video(2));
    session->enqueue({}, "1080p · Low");
    EXPECT_EQ(session->notice(), "Added to Queue: 1080p · Low");
    main.advance(std::chrono::seconds(2));
    session->enqueue({}, "1080p · Low");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(session->notice(), "Already in the queue");
    // This is 3.5 seconds after the first notice, whose own timer must not clear the second.
    // Another 1.6 seconds makes 3.1 since the second, and it goes.
    main.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(session->notice(), "Already in the queue") << "a newer notice gets its own three seconds";
    main.advance(std::chrono::milliseconds(1600));
    EXPECT_FALSE(session->notice());

    refuseAsCopy = true;
    // canReencode still says yes, so the request goes out and only its refusal turns the flag off.
    // The session has to ask again afterwards to choose this text over "Already in the queue".
    session->enqueue({}, "1080p · Low");
    EXPECT_EQ(session->notice(), "Choose the original to encode another version");
    session->enqueue({}, "1080p · Low");
    EXPECT_EQ(beeps, 2) << "a video that may not be encoded again is left alone, without a sound";
}

TEST_F(ComparisonSessionTest, ColumnsCycleAndTheChromeHidesOnlyWhilePlaying) {
    session->open(video(2));
    ASSERT_TRUE(prepared()) << comparison->state().text;
    ASSERT_EQ(comparison->columns().size(), 4u);
    session->cycle(-1);
    EXPECT_EQ(session->shownColumn(), 3u) << "back from the first column lands on the last";
    session->cycle(1);
    EXPECT_EQ(session->shownColumn(), 0u);
    session->show(9);
    EXPECT_EQ(session->shownColumn(), 3u) << "a column past the end counts as the last";
    // Going on from column 3 wraps to 0, so cycling counts from the column shown and not from the
    // 9 that was asked for.
    session->cycle(1);
    EXPECT_EQ(session->shownColumn(), 0u);
    session->setLayout(ComparisonSession::Layout::sideBySide);
    // Picking one column leaves the side-by-side layout, as only flip shows a single one.
    session->showOnly(2);
    EXPECT_EQ(session->layout(), ComparisonSession::Layout::flip);
    EXPECT_EQ(session->shownColumn(), 2u);

    main.advance(std::chrono::seconds(3));
    EXPECT_TRUE(session->chromeShown()) << "paused, the chrome stays";
    comparison->togglePlay();
    main.advance(std::chrono::seconds(2));
    // Four seconds after play began, the chrome is still up because just two have passed since
    // this call. At 2.6 seconds it is gone, so the wait lies between those two.
    session->pokeChrome();
    main.advance(std::chrono::seconds(2));
    EXPECT_TRUE(session->chromeShown()) << "a pointer movement restarts the wait";
    main.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(session->chromeShown());
    comparison->togglePlay();
    EXPECT_TRUE(session->chromeShown()) << "pausing shows it at once";

    std::vector<int> grid;
    for (std::size_t n = 0; n <= 6; ++n) grid.push_back(ComparisonSession::gridColumns(n));
    // Four samples make two rows of two rather than three and one; five and six use rows of three.
    // Zero still gives one column, so a layout can divide by it.
    EXPECT_EQ(grid, (std::vector<int>{1, 1, 2, 3, 2, 3, 3}));
}

} // namespace
} // namespace shrinkwell
