/*
 * Drives the overview page against a fake photo library and checks the cards, figures, questions
 * and settings it shows. A harness fills the library with fifteen videos, and its store turns the
 * read library, the photo list and the finished jobs into the figures the page draws. The usual
 * order is to set photos and jobs, read the library, open a page on the harness's context and wait
 * for the card under test, because figures arrive later through the event loop. A change made to
 * the store's inputs after the read stays out of its figures until inputsChanged() is called.
 */
#include "ui/base/AppSignals.h"
#include "shell/ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/overview/OverviewCard.h"
#include "ui/overview/OverviewHeadline.h"
#include "ui/overview/OverviewPage.h"
#include "model/media/Format.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestSupport.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace shrinkwell;

namespace {

// Every photo gets the same 4032 by 3024 pixels and counts as local, so type and size in bytes are
// what set the photo lines apart. The id has to differ from photo to photo; the filename may
// repeat.
PhotoCandidate photo(std::string id, std::string uti, std::string filename, std::int64_t bytes) {
    PhotoCandidate candidate;
    candidate.id = std::move(id);
    candidate.uniformTypeIdentifier = std::move(uti);
    candidate.filename = std::move(filename);
    candidate.pixelWidth = 4032;
    candidate.pixelHeight = 3024;
    candidate.sizeBytes = bytes;
    candidate.isLocal = true;
    return candidate;
}

// A completed job that carries what a pace needs: the time it ran and the length of its source.
// With 600 and 1200 a video took half its own playing time. Photos pass a duration of 0, as they
// have no length to measure against.
EncodeJob finished(MediaKind kind, double elapsed, double duration) {
    EncodeJob job;
    job.kind = kind;
    job.run.status = JobStatus::completed;
    job.run.elapsed = Seconds(elapsed);
    job.snapshot.duration = Seconds(duration);
    return job;
}

// A wait for the page's figures once the library is read: a few items summed on one worker and shown
// by the window's thread. Figures not there by then never will be, and the test fails in seconds.
constexpr int figuresLimitMs = 10'000;

// A read library of 4K and 1080p videos; the store sums them with the photos and the finished jobs
// the test gives.
struct Harness : test::ModelHarness {
    // Tests change the library through this member's state, also after the model has been made
    // from it.
    test::FakePhotoLibrary library;
    AppSignals bus;
    // Without a value the photos count as not scanned, and the page shows its rescan card where
    // the photo card would be.
    std::optional<std::vector<PhotoCandidate>> photos;
    std::vector<EncodeJob> jobs;
    // The function runs whenever the store computes, so it sees the model, photos, jobs and
    // settings as they are at that moment. No value means there is no library to sum yet. The
    // store is declared after the fields its function reads: members are destroyed in reverse
    // order, so those fields outlive it.
    OverviewStore store{main, [this]() -> std::optional<OverviewInputs> {
                            if (!model->scan().hasLibrary()) return std::nullopt;
                            OverviewInputs inputs;
                            inputs.videos = model->videoList().videoItems();
                            inputs.photos = photos;
                            inputs.context = model->rowContext();
                            inputs.minLongestSide = settings.minLongestSide();
                            inputs.paces = OverviewPaces::of(jobs);
                            return inputs;
                        }};

    // The base takes its access from the parameter before the library member is copied from it.
    // Filling the member's state still reaches the model, because both lead to the same state. The
    // videos go in here, ahead of any read.
    explicit Harness(test::FakePhotoLibrary fake = {}) : ModelHarness(fake.access()), library(fake) {
        std::vector<VideoCandidate> videos;
        // Sizes and lengths rise with the index, so no two videos are alike: the six 4K ones run
        // from 900,000,000 to 1,085,000,000 bytes and sum to 5,955,000,000.
        for (int i = 0; i < 6; ++i) {
            auto video = test::videoCandidate("UHD" + std::to_string(i), 3840, 2160);
            video.sizeBytes = 900'000'000 + i * 37'000'000;
            video.duration = Seconds(95 + i * 20);
            videos.push_back(video);
        }
        // The nine 1080p videos run from 180,000,000 to 268,000,000 bytes and sum to
        // 2,016,000,000, which brings the library to 7,971,000,000 bytes.
        for (int i = 0; i < 9; ++i) {
            auto video = test::videoCandidate("HD" + std::to_string(i), 1920, 1080);
            video.sizeBytes = 180'000'000 + i * 11'000'000;
            video.duration = Seconds(60 + i * 7);
            videos.push_back(video);
        }
        library.state->videos = videos;
    }
    // The context holds plain pointers into the harness, so a page made from it has to be
    // destroyed before the harness is. Declaring the harness first in a test ensures that.
    UiContext context() {
        return {.mainQueue = &main, .model = model.get(), .settings = &settings, .jobs = &model->jobs(), .bus = &bus};
    }
    // The harness's store follows no model signal, so a finished read is announced to it here, as the
    // scan's state change is to the model's own store. Without it a page shown before the read keeps
    // waiting whenever its first computation came before the library was there.
    bool read(std::size_t videos = 15) {
        model->scan().startAudit(ScanMode::shown);
        // Having a library is not enough to stop waiting: the scan must be over and the list must
        // hold the expected number, 6 + 9 = 15 by default. A test that shrinks the library passes
        // its own number. On a timeout the result is false, and the store is told all the same.
        const bool done = QTest::qWaitFor([&] { return model->scan().hasLibrary() && !model->scan().isScanning() &&
                                                       model->videoList().videoItems().size() == videos; },
                                          test::workLimitMs);
        store.inputsChanged();
        return done;
    }
    // Makes 55 photos in three types: 40 JPEG, 12 HEIC and 3 PNG, together 283,500,000 bytes. Call
    // it before read(), whose announcement makes the store pick the list up.
    void withPhotos() {
        std::vector<PhotoCandidate> list;
        for (int i = 0; i < 40; ++i) list.push_back(photo("J" + std::to_string(i), "public.jpeg", "IMG.JPG", 4'200'000));
        for (int i = 0; i < 12; ++i) list.push_back(photo("H" + std::to_string(i), "public.heic", "IMG.HEIC", 9'000'000));
        for (int i = 0; i < 3; ++i) list.push_back(photo("P" + std::to_string(i), "public.png", "Screen.PNG", 2'500'000));
        photos = list;
    }
};

} // namespace

// Qt Test runs the private slots one after another. Each test builds its own harness, so no queue,
// setting or library state is carried into the next one.
class OverviewPageTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheStatesThenTheFiguresOfTheLibrary() {
        Harness h;
        OverviewPage page(h.context(), h.store);
        page.show();
        // Before the read either of two states is right, so the test accepts both and then makes
        // sure that no figures are shown yet.
        QTRY_VERIFY_WITH_TIMEOUT(page.libraryState() == LibraryState::scanPrompt || page.libraryState() == LibraryState::welcome, test::workLimitMs);
        QVERIFY(!page.showsFigures());
        QVERIFY(h.read());
        QTRY_VERIFY_WITH_TIMEOUT(page.showsFigures(), test::workLimitMs);
        QVERIFY(page.videoCard());
        QVERIFY2(page.rescanCard(), "photos not scanned: the rescan card stands in their place");
        QVERIFY(!page.photoCard());
        QVERIFY(page.headline()->headlineText().startsWith("Your library can be about"));
        // The pattern has an ordinary space between digit and unit, the place where a line could
        // wrap. A no-break space does not match it, so finding no match is the wanted result.
        const QRegularExpression apart("\\d (bytes|KB|MB|GB|TB)");
        QVERIFY2(!page.headline()->headlineText().contains(apart) && !page.headline()->detailText().contains(apart),
                 "a figure and its unit are never wrapped apart");
    }

    void aNewModelAtAReusedAddressNeverShowsTheOldFigures() {
        Harness h;
        QVERIFY(h.read());
        QString before;
        {
            // This page gets no store, unlike those of the other tests, so its figures do not come
            // from the harness's store. The block destroys the page before the model it points to
            // is replaced.
            OverviewPage page(h.context());
            page.show();
            QTRY_VERIFY_WITH_TIMEOUT(page.showsFigures(), test::workLimitMs);
            before = page.videoCard()->headerText();
        }
        // The three videos left are 4K ones with 2,811,000,000 bytes in place of 7,971,000,000, so
        // the card's header has to read differently once the new figures are in.
        h.library.state->videos.resize(3);
        const AppModel* address = h.model.get();
        h.reopenInPlace();
        // The test proves something only if the new model sits where the old one was; a store
        // looked up by address alone could then be mistaken for the right one.
        QCOMPARE(h.model.get(), address);
        QVERIFY(h.read(3));
        OverviewPage page(h.context());
        page.show();
        // A stale store would keep the fifteen videos' figures for good.
        const auto shown = [&] { return page.videoCard() ? page.videoCard()->headerText() : QString(); };
        QTRY_VERIFY2_WITH_TIMEOUT(page.showsFigures() && shown() != before,
                                  qPrintable("still shows \"" + shown() + "\""), test::workLimitMs);
    }

    // With the harness's settings the PNG line stays visible but cannot be added, while the JPEG
    // line can. Its photos are listed for the user to look at, not dropped without a word.
    void photoLinesLeftOutBySettingsOfferOnlyShow() {
        Harness h;
        h.withPhotos();
        QVERIFY(h.read());
        OverviewPage page(h.context(), h.store);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.photoCard(), test::workLimitMs);
        OverviewCard& card = *page.photoCard();
        QVERIFY(card.showButton("p.png"));
        QVERIFY2(!card.addButton("p.png"), "nothing of it would be compressed");
        QVERIFY(card.addButton("p.jpeg"));
        bool keptAsIs = false;
        for (QLabel* label : card.findChildren<QLabel*>()) keptAsIs = keptAsIs || label->text() == "Kept as is";
        QVERIFY(keptAsIs);
        QVERIFY(!card.findChildren<SettingsTabButton*>().isEmpty());
        QVERIFY2(card.headerText().contains("\u2192 \u2248"), "rough estimates are marked");
        QVERIFY2(!card.headerText().contains("\u00b7"), "no finished job, no time");
    }

    void timesAndTheConfirmationComeFromFinishedJobs() {
        Harness h;
        // These jobs have to be in place before read() announces the inputs, because the store
        // works the paces out of them when it computes. Without any, the header carries no time,
        // as the test above checks.
        h.jobs = {finished(MediaKind::video, 600, 1200), finished(MediaKind::photo, 4, 0)};
        QVERIFY(h.read());
        OverviewPage page(h.context(), h.store);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.videoCard(), test::workLimitMs);
        QVERIFY(page.videoCard()->headerText().contains("\u00b7 about"));
        // The line is copied out of the figures, so it stays valid if the store replaces them
        // later. The title takes its count from the second argument, here the six 4K videos, not
        // from the line.
        const OverviewData::Line line = h.store.figures()->data.videos.at(0);
        QCOMPARE(page.confirmationTitle(line, 6), QStringLiteral("Add 6 videos to the queue?"));
        const QString message = page.confirmationMessage(line);
        QVERIFY(message.contains(" It takes about"));
        // Two checks belong together: no ordinary space between a digit and its unit, and at least
        // one no-break space there. The first alone would also pass for a message with no size in
        // it.
        QVERIFY2(!message.contains(QRegularExpression("\\d (bytes|KB|MB|GB|TB)")) &&
                     message.contains(QRegularExpression("\\d\u00a0(KB|MB|GB)")),
                 "a figure and its unit are never wrapped apart");
        QVERIFY(message.endsWith("a copy of each is saved to the Originals folder."));
        // The same line gives another ending now, because the message reads the setting when it is
        // asked for. No new figures are needed.
        h.settings.setKeepOriginals(false);
        QVERIFY(page.confirmationMessage(line).endsWith("until you move them to Recently Deleted."));
    }

    void addingALineQueuesItOrSaysWhyNothingWasAdded() {
        Harness h;
        QVERIFY(h.read());
        // With automatic start off the added videos stay waiting, so the queue's size can be
        // counted without an encode changing it.
        h.settings.setStartQueueAutomatically(false);
        OverviewPage page(h.context(), h.store);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.videoCard(), figuresLimitMs);
        QStringList notices;
        bool asked = false;
        page.setDialogs([&](const QString&, const QString&, const QString& accept) {
            asked = accept == "Add 9 videos to Queue";
            return true;
        }, [&](const QString&, const QString& text) { notices << text; });
        QSignalSpy shown(&h.bus, &AppSignals::sectionRequested);
        page.videoCard()->addButton("v.full")->click();
        QVERIFY(asked);
        // The question is asked within the click, but the move to the queue section may come
        // later, so this check waits for the signal.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, figuresLimitMs);
        QCOMPARE(shown.at(0).at(0).value<SidebarSection>(), SidebarSection::queue);
        QCOMPARE(h.model->queue().jobs().size(), 9u);

        // All of them wait in the queue now: the line says so and offers no second add. The harness's
        // store hears of the queue here, as the model's own store hears of it from the queue.
        h.store.inputsChanged();
        QTRY_VERIFY_WITH_TIMEOUT(page.videoCard() && !page.videoCard()->addButton("v.full"), figuresLimitMs);
        bool saysQueued = false;
        for (QLabel* label : page.videoCard()->findChildren<QLabel*>()) saysQueued = saysQueued || label->text() == "All in the queue";
        QVERIFY(saysQueued);
        // The paused queue's videos are not compressed yet: the headline still counts them.
        QVERIFY2(page.headline()->headlineText().startsWith("Your library can be about"),
                 qPrintable(page.headline()->headlineText()));
        QVERIFY(page.videoCard()->showButton("v.full"));
        QVERIFY(notices.isEmpty());
        // The redraw after the queue changed must not send the user to the queue a second time.
        QCOMPARE(shown.count(), 1);
    }

    // The question counts, sizes and times only what its answer adds; when that is nothing, nothing
    // is asked. What waited in the queue already is not told as left out.
    void theQuestionCountsOnlyWhatWillBeAdded() {
        Harness h;
        QVERIFY(h.read());
        h.settings.setStartQueueAutomatically(false);
        OverviewPage page(h.context(), h.store);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.videoCard(), test::workLimitMs);
        std::vector<MediaItem> fullHD; // two of the nine videos of the 1080p line
        for (const MediaItem& item : h.model->videoList().videoItems())
            if (item.width == 1920 && fullHD.size() < 2) fullHD.push_back(item);
        h.model->enqueuer().enqueue(fullHD);
        QTRY_COMPARE_WITH_TIMEOUT(h.model->queue().jobs().size(), 2u, test::workLimitMs);
        QStringList asked, notices;
        QString question;
        page.setDialogs([&](const QString& title, const QString& message, const QString& accept) {
            asked << title << accept;
            question = message;
            return true;
        }, [&](const QString& title, const QString&) { notices << title; });
        std::int64_t rest = 0;
        // Sums the seven 1080p videos not queued yet. The question must state their size, which is
        // less than the 2,016,000,000 bytes of all nine.
        for (const MediaItem& item : h.model->videoList().videoItems())
            if (item.width == 1920 && item.source != fullHD[0].source && item.source != fullHD[1].source) rest += item.sizeBytes;
        // The card was drawn before the two were queued: it still offers all nine.
        page.videoCard()->addButton("v.full")->click();
        QCOMPARE(asked, (QStringList{"Add 7 videos to the queue?", "Add 7 videos to Queue"}));
        QVERIFY2(question.startsWith(unbroken(Format::roundSize(rest)) + " now"), qPrintable(question));
        QTRY_COMPARE_WITH_TIMEOUT(h.model->queue().jobs().size(), 9u, test::workLimitMs);
        QVERIFY2(notices.isEmpty(), "the two already waiting were not left out");

        asked.clear();
        // The store has not been told of the queue, so the card still has its add button although
        // all nine videos wait. The click has to check the queue itself: nothing is left to ask
        // about, and a notice says so.
        page.videoCard()->addButton("v.full")->click();
        QVERIFY(asked.isEmpty());
        QCOMPARE(notices.last(), QStringLiteral("Nothing was added"));
    }

    void theOriginalsChoiceStoresTheSettingAndWarns() {
        Harness h;
        OverviewPage page(h.context(), h.store);
        // Button 0 keeps the originals and button 1 does not. The test goes both ways: a click
        // stores the setting, and a setting changed elsewhere moves the checked button.
        QVERIFY(page.originalsChoice()->button(0)->isChecked());
        page.originalsChoice()->button(1)->click();
        QVERIFY(!h.settings.keepOriginals());
        h.settings.setKeepOriginals(true);
        QVERIFY(page.originalsChoice()->button(0)->isChecked());

        // Which choice holds must show in the dark palette too, not only by a shade of grey.
        page.resize(980, 860);
        page.show();
        test::applyScheme(test::Scheme::dark);
        // Samples the button near its left edge at half height, where the fill shows rather than
        // the label.
        auto fill = [](QAbstractButton* button) {
            const QImage image = button->grab().toImage();
            return image.pixelColor(5, image.height() / 2);
        };
        const QColor chosen = fill(page.originalsChoice()->button(0));
        const QColor other = fill(page.originalsChoice()->button(1));
        // The light scheme comes back before the check, because a failing QVERIFY leaves the test
        // at once and would hand the dark palette to the next one.
        test::applyScheme(test::Scheme::light);
        // Adds the differences of the three channels. Between two greys the limit of 48 means 16
        // steps in each, for example 40 against 56.
        const int difference = std::abs(chosen.red() - other.red()) + std::abs(chosen.green() - other.green()) +
                               std::abs(chosen.blue() - other.blue());
        QVERIFY2(difference >= 48, qPrintable(chosen.name() + " against " + other.name()));
    }

    // The choice says what the archive will take for what is queued, and follows the queue, also
    // through changes made while the page was hidden.
    void theOriginalsChoiceSaysWhatTheQueuedOriginalsWillTake() {
        Harness h;
        h.settings.setStartQueueAutomatically(false);
        QVERIFY(h.read());
        OverviewPage page(h.context(), h.store);
        page.show();
        QVERIFY(page.archiveForecast()->isHidden());
        const auto& items = h.model->videoList().videoItems();
        h.model->enqueuer().enqueue({items[0], items[1]});
        QTRY_VERIFY_WITH_TIMEOUT(!page.archiveForecast()->isHidden(), test::workLimitMs);
        const std::int64_t bytes = items[0].sizeBytes + items[1].sizeBytes;
        QCOMPARE(page.archiveForecast()->text(), "The 2 queued originals will take about " +
                                                     QString::fromStdString(Format::byteCount(bytes)) + " in Originals.");
        // Both jobs go while the page is hidden: the queue holds just these two, so its front and
        // back are all of it. Showing the page again must bring the forecast up to date.
        page.hide();
        h.model->queue().remove({h.model->queue().jobs().front().id, h.model->queue().jobs().back().id});
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.archiveForecast()->isHidden(), test::workLimitMs);
    }

    void screenshots() {
        Harness h;
        h.withPhotos();
        // One finished job of each of three kinds gives the pictures times to show as well as
        // sizes.
        h.jobs = {finished(MediaKind::video, 640, 1500), finished(MediaKind::photo, 3, 0),
                  finished(MediaKind::livePhoto, 5, 0)};
        QVERIFY(h.read());
        OverviewPage page(h.context(), h.store);
        page.resize(980, 860);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.photoCard(), test::workLimitMs);
        test::saveScreenshots(page, "overview");

        // At a 1.25× and a 1.5× font in a 1280×800 window nothing is cut or runs into its neighbour.
        for (const double scale : {1.25, 1.5}) {
            // The check gets a function that makes a page, not the page above, so that one is
            // built for each font scale.
            const QStringList faults = test::checkAtLargeFont(
                [&] { return new OverviewPage(h.context(), h.store); }, "overview", {1280, 800}, scale);
            QVERIFY2(faults.isEmpty(), qPrintable(QString("At %1×: ").arg(scale) + faults.join(" ")));
        }
    }
};

// The test class is declared in this source file, so the moc output for its Q_OBJECT is included
// after it, where the class is complete.
SHRINKWELL_QTEST_MAIN(OverviewPageTest)
#include "OverviewPageTest.moc"
