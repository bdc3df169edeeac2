/*
 * Opens a PreviewSession on a queueing model and follows what the user can do in it: step through
 * a list, choose a version, add the item to the queue and read the notice that answers. The
 * fixture collects the session's navigation and beep callbacks in navigated and beeps. Later
 * answers and timers run through h.main, which moves on when a test pumps or advances it, so a
 * check placed before the pump sees the state in between.
 */
#include "appmodel/preview/PreviewSession.h"

#include "../QueueingTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::QueueingModel;

MediaItem stillItem(const std::string& id) { return MediaItem(test::jpegPhoto(id)); }

// Rows of Photos sources by identifier, each with its own item.
struct Rows {
    // Bare identifiers such as "c"; the navigator and revealed use the item key, "photos:c". The
    // index callback therefore compares item keys, and the item callback cuts the prefix off
    // again.
    std::vector<std::string> ids;
    std::vector<std::string> revealed;

    PreviewNavigator::List callbacks() {
        return {
            .count = [this] { return int(ids.size()); },
            .source = [this](int at) -> std::optional<MediaSource> {
                if (at < 0 || at >= int(ids.size())) return std::nullopt;
                return MediaSource::photos(ids[at]);
            },
            .index = [this](const std::string& key) -> std::optional<int> {
                for (int i = 0; i < int(ids.size()); ++i)
                    if (MediaSource::photos(ids[i]).itemKey() == key) return i;
                return std::nullopt;
            },
            .reveal = [this](const std::string& key) { revealed.push_back(key); },
            .item = [](const std::string& key) -> std::optional<MediaItem> {
                // The key has to begin with "photos:"; substr throws when the key is shorter than
                // that prefix.
                return stillItem(key.substr(std::string("photos:").size()));
            },
        };
    }
};

// The sessions are locals of the test bodies, so they end before the fixture members that their
// callbacks write to.
class Session : public ::testing::Test {
protected:
    // Runs what already waits on the main queue, so a test starts from a model at rest.
    void SetUp() override { h.main.pump(); }

    // A session on the item, tied to the model as a host ties it.
    std::unique_ptr<PreviewSession> open(const MediaItem& item) {
        // The list to step through has to be attached to the model's navigator before this call,
        // as the session keeps to the list it was opened from. beep is replaced last, so beeps
        // counts from the end of the set-up.
        auto session = std::make_unique<PreviewSession>(h.main, item.source);
        session->configure(h.model.get(), [this](const MediaSource& s) { navigated.push_back(s); });
        session->setItem(item);
        session->beep = [this] { ++beeps; };
        return session;
    }
    // Waits for the notice that answers an Add to Queue.
    std::string noticeOf(PreviewSession& session) {
        // If no notice comes, the expectation fails and the empty string is returned, so the test
        // goes on to its other checks instead of throwing on an empty optional.
        EXPECT_TRUE(test::pumpUntil(h.main, [&] { return session.notice().has_value(); }));
        return session.notice().value_or("");
    }

    QueueingModel h;
    std::vector<MediaSource> navigated;
    int beeps = 0;
};

TEST_F(Session, StepsThroughTheListThatOpenedItEvenAfterAnotherListAttached) {
    Rows grid{{"a", "b", "c"}};
    auto gridHold = h.model->previewNavigator().attach(grid.callbacks());
    auto session = open(stillItem("b"));

    Rows completed{{"x", "y"}};
    // This list is now the latest one in the navigator, yet the steps below must still go through
    // grid. The empty completed.revealed shows that it was not touched.
    auto completedHold = h.model->previewNavigator().attach(completed.callbacks());

    session->step(+1);
    EXPECT_EQ(session->current(), MediaSource::photos("c"));
    ASSERT_TRUE(session->item());
    EXPECT_EQ(session->item()->source, MediaSource::photos("c"));
    EXPECT_EQ(navigated, std::vector<MediaSource>{MediaSource::photos("c")});
    EXPECT_EQ(grid.revealed, std::vector<std::string>{"photos:c"});
    EXPECT_TRUE(completed.revealed.empty());

    session->step(+1); // the end: no wrap-around
    EXPECT_EQ(session->current(), MediaSource::photos("c"));
    // Two steps back from "c" pass "b" and end at "a", the first row.
    session->step(-1);
    session->step(-1);
    EXPECT_EQ(session->current(), MediaSource::photos("a"));

    // Once the opening list is gone the preview has nothing to step through.
    gridHold.reset();
    // With grid attached this step would lead to "b". The completed list is still held, so staying
    // at "a" also shows that the session does not move over to it.
    session->step(+1);
    EXPECT_EQ(session->current(), MediaSource::photos("a"));
}

TEST_F(Session, ChoosingAPhotoVersionSetsTheQueueQualityButTheOriginalDoesNot) {
    // Set before the session is opened, since the session takes its first quality from the
    // settings.
    h.settings.setPhotoQuality(PhotoQuality::high);
    auto session = open(stillItem("p"));
    EXPECT_EQ(session->photoQuality(), PhotoQuality::high) << "taken from the settings";
    EXPECT_EQ(session->choices().size(), 4u);

    session->choose(PreviewSession::Choice::photo(PhotoQuality::smaller));
    EXPECT_EQ(session->shownQuality(), PhotoQuality::smaller);
    EXPECT_EQ(session->photoQuality(), PhotoQuality::smaller);
    // The original is a version to look at, not one to queue: shownQuality becomes empty while the
    // quality for the queue stays at the last one chosen.
    session->choose(PreviewSession::Choice::original());
    EXPECT_FALSE(session->shownQuality());
    EXPECT_EQ(session->photoQuality(), PhotoQuality::smaller);
    EXPECT_EQ(session->queueChoiceTitle(), "Smaller");

    // A later attachment keeps the user's choice.
    session->configure(h.model.get(), {});
    // The settings still say high, so a second configure that read them again would give high
    // here.
    EXPECT_EQ(session->photoQuality(), PhotoQuality::smaller);
}

TEST_F(Session, ChoosingAVideoQualityIsTheItemsQualityEverywhere) {
    const auto video = test::photosVideo("v");
    auto session = open(video);
    EXPECT_EQ(session->choices(), (std::vector{PreviewSession::Choice::video(QualityLevel::low),
                                               PreviewSession::Choice::video(QualityLevel::standard),
                                               PreviewSession::Choice::video(QualityLevel::high)}));
    // The choice goes into the model under the item's source, so the enqueuer gives the same
    // answer as the session.
    session->choose(PreviewSession::Choice::video(QualityLevel::high));
    EXPECT_EQ(h.model->enqueuer().videoQuality(video.source), QualityLevel::high);
    EXPECT_EQ(session->queueChoiceTitle(), "High");
}

TEST_F(Session, WhatCannotBeQueued) {
    // Its status is none, like that of an item nothing has happened to, so the status alone does
    // not tell whether an item can be queued.
    auto empty = test::photosVideo("empty");
    empty.sizeBytes = 0;
    auto copy = test::jpegPhoto("copy");
    // The file name is all that sets this photo apart, and it is enough for the status
    // processedEarlier.
    copy.filename = "IMG_1__Pressbloom.HEIC";
    struct Case {
        const char* name;
        MediaItem item;
        StatusLabelKind status;
    };
    const std::vector<Case> cases{
        {"a video of 0 bytes", empty, StatusLabelKind::none()},
        {"a compressed copy", MediaItem(copy), StatusLabelKind::processedEarlier()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = open(c.item);
        EXPECT_EQ(session->status(), c.status);
        EXPECT_FALSE(session->canQueue());
    }
    // Right after a step, before the controller resolved the new source.
    auto session = open(stillItem("p"));
    EXPECT_TRUE(session->canQueue());
    // The session's source is now "q" while the item it holds is still "p". Queueing in this state
    // would add the photo shown before the step, so it is refused until the two match.
    session->reopen(MediaSource::photos("q"), stillItem("p"));
    EXPECT_FALSE(session->canQueue());
}

TEST_F(Session, AddingAVideoSaysWhetherItWasQueued) {
    auto session = open(test::photosVideo("v"));
    ASSERT_TRUE(session->canQueue());
    session->addToQueue();
    // For a video the notice is there when addToQueue returns, without a pump. Medium is the title
    // of the quality when the user chose none.
    EXPECT_EQ(session->notice(), "Added to Queue · Medium");
    EXPECT_EQ(h.jobCount(), 1u);
    EXPECT_EQ(session->status(), StatusLabelKind::queued());
    EXPECT_FALSE(session->canQueue());
    EXPECT_EQ(beeps, 0);
}

// A photo's notice waits for the photo run check, and names what really happened.
TEST_F(Session, AddingAPhotoSaysWhatTheQueueDidWithIt) {
    // Both lines have to be in the journal before readJournal runs below. The skipped "settled" is
    // the photo that gets "Kept as is"; "done" is written last and is the identifier handed to
    // readJournal.
    for (const auto& [status, asset] : {std::pair{Journal::skipped, "settled"}, std::pair{Journal::validated, "done"}}) {
        std::filesystem::create_directories(h.settings.journalPath().parent_path());
        Journal::Record line;
        line.status = status;
        line.assetIdentifier = asset;
        line.filename = asset;
        line.kind = rawValue(MediaKind::photo);
        Journal(h.settings.journalPath()).append(line);
    }
    h.readJournal("done");
    auto away = test::jpegPhoto("away");
    // A photo that is not on this device needs a download, so the queue asks first: the notice
    // speaks of a confirmation and there is no beep.
    away.isLocal = false;
    struct Case {
        const char* name;
        MediaItem item;
        std::string notice;
        int beeps;
    };
    const std::vector<Case> cases{
        {"queued", stillItem("p"), "Added to Queue · Smaller", 0},
        {"kept as it is last time", stillItem("settled"), "Kept as is", 1},
        {"to download first", MediaItem(away), "Waiting for your confirmation to add it to the queue", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture and would carry the beep of one case into the next.
        beeps = 0;
        auto session = open(c.item);
        session->choose(PreviewSession::Choice::photo(PhotoQuality::smaller));
        ASSERT_TRUE(session->canQueue());
        session->addToQueue();
        EXPECT_FALSE(session->notice()) << "said only once the queue answered";
        EXPECT_EQ(noticeOf(*session), c.notice);
        EXPECT_EQ(beeps, c.beeps);
        // The cases share one model, so what the checker still holds from this photo is dismissed
        // before the next one is added.
        h.model->photoRunChecker().dismiss();
    }
}

TEST_F(Session, ANewerNoticeStaysItsFullTime) {
    auto session = open(test::photosVideo("v1"));
    session->addToQueue();
    // The first notice appears at 0 s and the second at 2 s. The next advance, to 4 s, passes the
    // 3 s at which the first would end; the second ends at 5 s, after its own three seconds.
    h.main.advance(std::chrono::seconds(2));
    const auto next = test::photosVideo("v2");
    // The same session goes on to another video; a new session would have a notice of its own and
    // no older timer to compete with.
    session->reopen(next.source, next);
    session->choose(PreviewSession::Choice::video(QualityLevel::high));
    session->addToQueue();
    EXPECT_EQ(session->notice(), "Added to Queue · High");
    h.main.advance(std::chrono::seconds(2));
    EXPECT_EQ(session->notice(), "Added to Queue · High") << "the first notice's timer must not clear it";
    h.main.advance(std::chrono::seconds(1));
    EXPECT_FALSE(session->notice());
}

} // namespace
} // namespace shrinkwell
