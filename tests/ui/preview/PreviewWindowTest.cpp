// The Preview window's footer says where the shown item stands (Add to Queue, in the queue,
// compressing, failed, kept, Compress Again or what became of it) and what a press did; stepping
// rebuilds the header without a trace of the item before; closing the window stops the preview's
// work, and a window given another item works again.
#include "PreviewFixture.h"
#include "appmodel/VideoEstimates.h"
#include "appmodel/preview/PreviewSizeText.h"
#include "ui/base/UiContext.h"
#include "ui/kit/Brand.h"
#include "ui/preview/PreviewQualityList.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

namespace shrinkwell {

namespace {

// Sets a Preview window or its quality list on the fixture's model and controller, then changes
// the queue, the photo list, the chosen quality or an estimate and checks what the widgets say.
// The helpers here make jobs and videos and find a quality row by its title. A test shows an item
// on the controller first, then moves the controller into the window, keeping a reference if it
// still needs it. Updates that may arrive later are awaited with a time limit; a plain check right
// after a change means that the update must already be there.
EncodeJob jobFor(const MediaItem& item, JobStatus status) {
    EncodeJob job;
    // The id comes from the source, so items with different sources get different job ids.
    job.id = "job-" + item.source.value;
    job.source = item.source;
    job.kind = item.kind;
    job.snapshot.filename = item.filename;
    job.snapshot.sizeBytes = item.sizeBytes;
    job.addedAt = std::chrono::system_clock::now();
    job.run.status = status;
    // Only a completed job gets a finish time and a verified import. The other states are told by
    // their status alone.
    if (status == JobStatus::completed) {
        job.run.finishedAt = job.addedAt;
        job.result.importedAssetIdentifier = item.source.value + "-copy";
        job.result.importVerified = true;
    }
    return job;
}

// The short id is completed to the form of a library identifier: V1 becomes V1/L0/001. Size and
// stream facts are the same for each video made here, so tests tell them apart by id and name.
MediaItem video(const std::string& id, const std::string& name) {
    return test::libraryVideo(id + "/L0/001", name, 90'000'000, test::streamFacts(1920, 1080, 30));
}

// Finds a row by its accessible name and gives null if there is none, so callers check before use.
// After a change they look the row up again, since the list may have made new rows.
QAbstractButton* rowTitled(PreviewQualityList* list, const QString& title) {
    for (QAbstractButton* row : list->rows())
        if (row->accessibleName() == title) return row;
    return nullptr;
}

} // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFooterFollowsTheItemsPlaceInTheQueue() {
        test::PreviewFixture f;
        QueueManager& queue = f.model->queue();
        // The queue must be idle, or it could start the waiting job and change the statuses the
        // cases rely on.
        QVERIFY(!queue.isActive());

        // The shortcut is written in the platform's native form, so the expected text is built the
        // same way instead of being spelled out.
        const QString keys = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
        const QString add = QStringLiteral("Add to Queue \u00b7 Medium    ") + keys;
        const MediaItem fresh = video("V0", "IMG_0000.MOV");
        const MediaItem photo(test::stillPhoto("P6/L0/001", "IMG_0006.JPG", "public.jpeg", 4'000'000));
        // One item with the footer it should give. No job means that the item was not queued.
        // Symbol and ink are compared only for a status line, so a case with a button leaves them
        // at their defaults.
        struct Case {
            const char* name;
            MediaItem item;
            std::optional<JobStatus> job;
            QString footer;
            bool button;
            QString symbol = {}; // of a status line, in its ink
            Ink ink = LabelTier::secondary;
        };
        // A finished video can be compressed again, while a finished photo only reports its
        // imported copy. The last case has no job: it is built like the other videos, so the
        // marker in its name, IMG_0007__Pressbloom.MOV, is what makes it a compressed copy.
        const Case cases[] = {
            {"waiting", video("V1", "IMG_0001.MOV"), JobStatus::pending, "In the queue", false, "clock"},
            {"compressing", video("V2", "IMG_0002.MOV"), JobStatus::running, "Compressing now", false, "clock"},
            {"failed", video("V3", "IMG_0003.MOV"), JobStatus::failed, "Failed \u2014 see Failed", false, "xmark.octagon.fill",
             SystemColor::red},
            {"kept as is", video("V4", "IMG_0004.MOV"), JobStatus::skipped, "No new copy \u2014 see Kept As Is", false,
             "minus.circle"},
            {"a finished video", video("V5", "IMG_0005.MOV"), JobStatus::completed,
             QStringLiteral("Compress Again \u00b7 Medium    ") + keys, true},
            {"a finished photo", photo, JobStatus::completed, "Copy imported into the library", false,
             "checkmark.circle.fill", SystemColor::green},
            {"a compressed copy", video("V7", "IMG_0007__Pressbloom.MOV"), std::nullopt, "This is a compressed copy", false,
             "checkmark.circle.fill", SystemColor::green},
        };
        std::vector<EncodeJob> jobs;
        for (const auto& c : cases)
            if (c.job) jobs.push_back(jobFor(c.item, *c.job));
        // Six of the seven cases have a job. All are queued before the window exists, so stepping
        // through them changes only the item shown.
        queue.enqueue(jobs);

        auto controller = f.controller();
        PreviewController& c = *controller;
        c.show(fresh.source, fresh);
        PreviewWindow window(f.context(), std::move(controller));
        window.resize(1000, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fresh video has no job, so the window starts by offering to add it.
        QTRY_COMPARE_WITH_TIMEOUT(window.footerText(), add, test::workLimitMs);
        QVERIFY(window.queueButton()->isEnabled());
        QCOMPARE(window.noticeText(), QString());

        // Stepping from item to item also rebuilds the header: the name shown is the new item's alone.
        auto labelsReading = [&](const std::string& text) {
            // This search also finds hidden labels, so a header label that was merely hidden when
            // the item changed would still be counted.
            const auto labels = window.findChildren<QLabel*>();
            return std::count_if(labels.begin(), labels.end(),
                                 [&](const QLabel* label) { return label->text() == QString::fromStdString(text); });
        };
        std::string previous = fresh.filename;
        // Each round shows the next item and compares the header with the one just left: in the
        // first, IMG_0001.MOV must appear once and IMG_0000.MOV not at all.
        for (const auto& k : cases) {
            c.show(k.item.source, k.item);
            QTRY_COMPARE_WITH_TIMEOUT(window.footerText(), k.footer, test::workLimitMs);
            QVERIFY2(window.queueButton()->isVisible() == k.button, k.name);
            if (!k.button) {
                const auto lines = window.findChildren<SymbolLabel*>();
                // Only a visible line counts, because a hidden label could hold the same text.
                const auto line = std::find_if(lines.begin(), lines.end(), [&](const SymbolLabel* l) {
                    return l->isVisible() && l->text() == k.footer;
                });
                QVERIFY2(line != lines.end(), k.name);
                QCOMPARE((*line)->symbol(), k.symbol);
                // Symbol and words share one ink: a failed job has both in red, a waiting one both
                // in the secondary tone.
                QVERIFY2((*line)->symbolInk() == k.ink && (*line)->textInk() == k.ink, k.name);
            }
            QCOMPARE(labelsReading(k.item.filename), 1);
            QCOMPARE(labelsReading(previous), 0);
            previous = k.item.filename;
        }

        // A press adds the item, says so, and the footer follows the new job.
        c.show(fresh.source, fresh);
        // The footer still belongs to the last case until this holds; a click before that could
        // act on the wrong state.
        QTRY_COMPARE_WITH_TIMEOUT(window.footerText(), add, test::workLimitMs);
        window.queueButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.noticeText(), QStringLiteral("Added to Queue \u00b7 Medium"), test::workLimitMs);
        const auto marks = window.findChildren<SymbolLabel*>();
        // The notice is looked for by text and symbol together, because other labels in the window
        // may carry the same check mark.
        QVERIFY2(std::any_of(marks.begin(), marks.end(), [](const SymbolLabel* label) {
                     return label->text() == QStringLiteral("Added to Queue \u00b7 Medium") &&
                            label->symbol() == QStringLiteral("checkmark.circle.fill");
                 }), "the notice carries its check mark");
        QVERIFY(!test::saveScreenshots(window, QStringLiteral("preview-window-notice")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(window.footerText(), QStringLiteral("In the queue"), test::workLimitMs);
        QVERIFY(!window.queueButton()->isVisible());
        // A job leaving the queue while its item is shown offers the item again, at once: the window
        // hears the queue itself.
        auto removeJobOf = [&](const MediaItem& item) {
            // Returns at the first match, so the loop does not go on after the queue has changed.
            // An item without a job is left alone.
            for (const auto& job : queue.jobs())
                if (job.source == item.source) return queue.remove({job.id});
        };
        removeJobOf(fresh);
        // Compared without waiting: the footer must have changed by the time remove returns.
        QCOMPARE(window.footerText(), add);
        c.show(photo.source, photo);
        QTRY_COMPARE_WITH_TIMEOUT(window.footerText(), QStringLiteral("Copy imported into the library"), test::workLimitMs);
        // Once the photo's versions are made, only the queue's change can bring the footer up to date.
        QTRY_COMPARE_WITH_TIMEOUT(c.variants().state(), PhotoVariantsModel::State::ready(), test::workLimitMs);
        removeJobOf(photo);
        // A photo is offered at Balanced where a video is offered at Medium, and this too must be
        // there without a wait.
        QCOMPARE(window.footerText(), QStringLiteral("Add to Queue \u00b7 Balanced    ") + keys);
    }

    // The toolbar's Previous and Next step the window through the photo list that opened it, stop at
    // its ends, and follow the list when it gains a row.
    void previousAndNextFollowThePhotoList() {
        test::PreviewFixture f;
        // The callbacks below read this vector by reference, so a row pushed later is seen by
        // them. It is declared before the attachment and so outlives it.
        std::vector<std::string> ids{"A", "B"};
        auto photoOf = [](const std::string& id) { return MediaItem(test::stillPhoto(id, "IMG_" + id + ".JPG", "public.jpeg", 2'000'000)); };
        // Stands in for a photo list with four answers: how many rows, the source at a row, the
        // row of a key, and the item of a key. The item's id is what follows the first colon of
        // its key.
        auto list = f.model->previewNavigator().attach({
            .count = [&] { return int(ids.size()); },
            .source = [&](int at) -> std::optional<MediaSource> {
                // A position before the first row or after the last gives nothing: with A and B,
                // both -1 and 2 are outside.
                if (at < 0 || at >= int(ids.size())) return std::nullopt;
                return MediaSource::photos(ids[size_t(at)]);
            },
            .index = [&](const std::string& key) -> std::optional<int> {
                // The row is searched for each time, so the answer stays right when the list
                // grows. A key that is not in the list gives no row.
                for (size_t i = 0; i < ids.size(); ++i)
                    if (MediaSource::photos(ids[i]).itemKey() == key) return int(i);
                return std::nullopt;
            },
            .item = [&](const std::string& key) -> std::optional<MediaItem> { return photoOf(key.substr(key.find(':') + 1)); },
        });
        auto controller = f.controller();
        const MediaItem first = photoOf("A");
        controller->show(first.source, first);
        PreviewWindow window(f.context(), std::move(controller));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* toolbar = window.findChild<QToolBar*>();
        QVERIFY(toolbar);
        auto press = [&](QAction* action) {
            // Clicks the button the toolbar made for the action, not the action itself, so a
            // button that is missing or hidden fails the test.
            QWidget* button = toolbar->widgetForAction(action);
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // Stepping is this thread's work alone: a step that has not shown by then never will.
        constexpr int mainThreadLimitMs = 5000;
        auto shows = [&](const QString& name) { return window.windowTitle().startsWith(name); };
        QVERIFY(shows("IMG_A.JPG"));
        // A is row 0, so there is nothing before it.
        QVERIFY(!window.previousAction()->isEnabled());

        press(window.nextAction());
        QTRY_VERIFY_WITH_TIMEOUT(shows("IMG_B.JPG"), mainThreadLimitMs);
        // With two rows B is the last one, so Next has to be off until the list grows.
        QVERIFY2(!window.nextAction()->isEnabled(), "the end of the list");

        ids.push_back("C"); // as a photo that arrives joins the list
        // The vector tells nobody that it changed; this signal does. Next must be enabled as soon
        // as it returns.
        f.model->photoList().filteredPhotoItemsChanged();
        QVERIFY2(window.nextAction()->isEnabled(), "the new row is next");
        press(window.nextAction());
        QTRY_VERIFY_WITH_TIMEOUT(shows("IMG_C.JPG"), mainThreadLimitMs);

        press(window.previousAction());
        QTRY_VERIFY_WITH_TIMEOUT(shows("IMG_B.JPG"), mainThreadLimitMs);
        // B now lies between A and C, so both directions are open.
        QVERIFY(window.previousAction()->isEnabled() && window.nextAction()->isEnabled());
    }

    void closingStopsThePreviewAndAnotherItemStartsItAgain() {
        test::PreviewFixture f;
        auto controller = f.controller();
        PreviewController& c = *controller;
        const MediaItem first = video("V1", "IMG_0001.MOV");
        c.show(first.source, first);
        PreviewWindow window(f.context(), std::move(controller));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits until the player has begun to load, so that the close below has work to stop.
        QTRY_VERIFY_WITH_TIMEOUT(c.loader().state() != PlayerLoader::State::idle(), test::workLimitMs);
        QVERIFY(!c.isClosed());

        // The cast calls QWidget's own close, which sends the close event that a title bar would
        // cause.
        static_cast<QWidget&>(window).close(); // as the title bar closes it
        QVERIFY2(c.isClosed(), "the window closed, the preview's work goes on");
        // Closing must have put the loader back to idle by now; the window object and its
        // controller still exist and can be asked.
        QCOMPARE(c.loader().state(), PlayerLoader::State::idle());

        // Shown again with another item: a second close stops that one too.
        const MediaItem second = video("V2", "IMG_0002.MOV");
        // The window gets only a source this time, and must open the controller again for it.
        window.showSource(second.source);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!c.isClosed());
        static_cast<QWidget&>(window).close(); // as the title bar closes it
        // Proves that the stop is not used up by the first close.
        QVERIFY(c.isClosed());
    }

    void aPickedVideoQualityReachesTheFooterAndTheCheckMark() {
        test::PreviewFixture f;
        const UiContext context{.mainQueue = &f.main, .model = f.model.get(), .jobs = &f.model->jobs()};
        auto controller = f.controller();
        const auto video =
            test::libraryVideo("VIDEO/L0/001", "IMG_0042.MOV", 80'000'000, test::streamFacts(1920, 1080, 30));
        controller->show(video.source, video);
        PreviewWindow window(context, std::move(controller));
        // Medium is the quality in force before anything is picked.
        QVERIFY2(window.footerText().contains("Medium"), qPrintable(window.footerText()));
        QAbstractButton* high = rowTitled(window.qualityList(), "High");
        QVERIFY(high && !high->isChecked());
        high->click();
        // The choice is kept by the model's enqueuer for this source, not by the list. That is why
        // a choice made elsewhere can reach the list too.
        QCOMPARE(f.model->enqueuer().videoQuality(video.source), QualityLevel::high);
        QTRY_VERIFY2_WITH_TIMEOUT(window.footerText().contains("High"), qPrintable(window.footerText()), test::workLimitMs);
        // Picked elsewhere (the inspector, another window): the list follows as well.
        f.model->enqueuer().selectVideoQuality(QualityLevel::low, {video});
        // The row is looked up inside the repeated condition, so each try sees the current row,
        // and the null check comes before isChecked.
        QTRY_VERIFY_WITH_TIMEOUT(rowTitled(window.qualityList(), "Low") && rowTitled(window.qualityList(), "Low")->isChecked(), test::workLimitMs);
        // One quality is chosen at a time: once Low is checked, High must have lost its mark.
        QVERIFY(!rowTitled(window.qualityList(), "High")->isChecked());
        QVERIFY(window.footerText().contains("Low"));
    }

    // A video's estimate that lands while its quality list shows redraws the list with the measured sizes.
    void theQualityListShowsAVideoEstimateOnceItLands() {
        // The services are replaced in the options, before the model is built from them. Path,
        // stream facts and estimate are all made up, so no video file is opened.
        test::PreviewFixture f([](AppModel::Options& options) {
            auto& s = options.estimateServices;
            s.toolchain = [] { return std::optional<Toolchain>(Toolchain{}); };
            s.locate = [](const MediaItem& item, bool, const EstimateStore::Progress&) {
                return std::optional<std::filesystem::path>("/videos/" + item.filename);
            };
            s.probe = [](const std::filesystem::path&, const Toolchain&, std::stop_token) {
                return test::streamFacts(1920, 1080, 30);
            };
            // The answer is fixed at 36 MB, within a range of 34 to 38 MB. For the 90 MB clip
            // below that is 40 percent of the original.
            s.estimate = [](const EstimateStore::EstimateRequest& request, const EstimateStore::Progress&, std::stop_token) {
                return CompressionEstimate{.originalBytes = request.originalBytes, .estimatedBytes = 36'000'000,
                                           .lowBytes = 34'000'000, .highBytes = 38'000'000, .sampleCount = 3};
            };
        });
        auto controller = f.controller();
        const MediaItem clip = video("V1", "IMG_0001.MOV");
        controller->show(clip.source, clip);
        PreviewQualityList list(*controller, "Video Quality", PreviewQualityList::CompareButton::hidden);
        // The expected text comes from PreviewSizeText, so the test checks which number reaches
        // the row and does not depend on how it is worded.
        const QString measured = QString::fromStdString(
            PreviewSizeText::video(clip.sizeBytes, 36'000'000, PreviewSizeText::Precision::exact)->text);
        // Looks the Medium row up afresh on each call, because the redraw may replace it, and
        // counts a missing row as not showing the size.
        auto showsMeasured = [&] {
            QAbstractButton* medium = rowTitled(&list, "Medium");
            if (!medium) return false;
            for (QLabel* label : medium->findChildren<QLabel*>())
                if (label->text() == measured) return true;
            return false;
        };
        // The row must be there without the measured size first; otherwise the last check could
        // pass without any estimate.
        QVERIFY(rowTitled(&list, "Medium") && !showsMeasured());
        VideoEstimates estimates(*f.model);
        estimates.start(clip, EstimateMode::quick, false);
        QTRY_COMPARE_WITH_TIMEOUT(estimates.count(), std::size_t(1), test::workLimitMs);
        // No wait here: once the estimate is counted, the list must already show it.
        QVERIFY(showsMeasured());
    }

    // A copy offers no quality to compress it again: the list says why in place of sizes, and a
    // plain clip shown next gets its rows back.
    void aCopyShowsWhyInPlaceOfQualities() {
        test::PreviewFixture f;
        auto controller = f.controller();
        // The marker __Pressbloom in the name makes this clip a copy, while the clip shown later
        // has a plain name.
        const MediaItem copy = video("C1", "clip2__Pressbloom.mov");
        controller->show(copy.source, copy);
        PreviewQualityList list(*controller, "Video Quality", PreviewQualityList::CompareButton::hidden);
        QVERIFY2(list.reasonText().startsWith("This is a compressed copy"), qPrintable(list.reasonText()));
        // Reason and rows exclude each other: a copy has a reason and no rows, the plain clip has
        // rows and an empty reason.
        QVERIFY(list.rows().empty());
        const MediaItem clip = video("V1", "IMG_0001.MOV");
        controller->show(clip.source, clip);
        // The list is refreshed by hand, so its new content can be checked at once.
        list.refresh();
        QVERIFY(list.reasonText().isEmpty());
        QVERIFY(rowTitled(&list, "Medium"));
    }

    void rowsPaintSavingsGreenAndEstimatesSecondary() {
        test::PreviewFixture f;
        auto controller = f.controller();
        PreviewController& c = *controller;
        const MediaItem item = test::PreviewFixture::photo();
        c.show(item.source, item);
        c.load();
        PreviewQualityList list(c, "Photo Quality", PreviewQualityList::CompareButton::hidden);
        QTRY_VERIFY_WITH_TIMEOUT(c.variants().state() == PhotoVariantsModel::State::ready(), test::workLimitMs);
        // The original's row counts as well, so three versions make four rows.
        QTRY_VERIFY_WITH_TIMEOUT(list.rows().size() == 4, test::workLimitMs);
        int green = 0;
        // The green is resolved with the list's own palette, so the comparison holds in a light or
        // a dark scheme.
        const QColor saving = Brand::color(SystemColor::green, list.palette());
        for (QAbstractButton* row : list.rows())
            for (QLabel* label : row->findChildren<QLabel*>()) {
                // What a label paints with is the colour it was given.
                const QColor painted = label->palette().color(label->foregroundRole());
                // A label paints with its foreground role. If that were not WindowText, a colour
                // set there would not be the one on screen, and the count below would mean
                // nothing.
                QCOMPARE(painted, label->palette().color(QPalette::WindowText));
                // The comparison adds 1 for a green label and 0 for any other.
                green += painted == saving;
            }
        // The original's row saves nothing and has no green label, and estimates must not be green
        // either, so the total is exactly 3.
        QCOMPARE(green, 3); // one saving per compressed version
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::PreviewWindowTest)
#include "PreviewWindowTest.moc"
