// The inspector column on a real model: what it shows for each selection, and that its controls
// reach the model (qualities, settings that queued jobs take, Measure Exactly) and its failures
// reach the user.
#include "InspectorTestSupport.h"
#include "queue/EncodeQueue.h"
#include "ui/inspector/EncodingSettingsSection.h"
#include "ui/inspector/EstimateSection.h"
#include "ui/inspector/InfoSection.h"
#include "ui/inspector/OriginalArchiveSection.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/MediaInspector.h"
#include "ui/inspector/OutputSection.h"
#include "ui/inspector/PhotoInspector.h"
#include "ui/inspector/PreviewSection.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/kit/ResultCard.h"
#include "model/media/Format.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/WheelTurn.h"
#include "support/WorkLimit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <optional>

namespace shrinkwell {

using namespace test;

namespace {

// Compares whole strings, so "Video Quality" does not match a label reading "Video Quality ·
// Mixed". A tooltip counts as well as the text, and hidden labels are searched too.
bool showsText(QWidget* root, const QString& text) {
    for (auto* l : root->findChildren<QLabel*>())
        if (l->text() == text || l->toolTip() == text) return true;
    return false;
}

} // namespace

// Each test makes its own harness before its inspector, so the inspector is destroyed first.
// `show` hands over the selection and `rebuildNow` brings the column up to date without waiting
// for the event loop; widgets fetched from `content()` before a rebuild may be gone after it.
class MediaInspectorTest : public QObject {
    Q_OBJECT

private slots:
    void showsLoadingEmptyPhotosOrVideos() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        auto video = libraryVideo("v", "IMG_0001.MOV", 80'000'000, streamFacts(1920, 1080, 30));
        auto photo = MediaItem(stillPhoto("p", "IMG_1.HEIC", "public.heic", 2'000'000));

        // The video is passed along with the loading flag: the column must say it is loading even
        // though it already has an item.
        inspector.show({video}, MediaInspector::Loading::yes, SelectionList::videos);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "Loading\u2026"));

        inspector.show({}, MediaInspector::Loading::no, SelectionList::photos);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "No Selection"));
        QVERIFY(showsText(inspector.content(), "Select photos to see what compressing them would save."));

        inspector.show({photo}, MediaInspector::Loading::no, SelectionList::photos);
        inspector.rebuildNow();
        QVERIFY(qobject_cast<PhotoInspector*>(inspector.content()));

        // One video among the photos is enough to leave the photo inspector, even though the
        // selection comes from the photos list; the column with encoding settings takes over.
        inspector.show({photo, video}, MediaInspector::Loading::no, SelectionList::photos);
        inspector.rebuildNow();
        QVERIFY(!qobject_cast<PhotoInspector*>(inspector.content()));
        QVERIFY(inspector.content()->findChild<EncodingSettingsSection*>());
    }

    void qualityPickerSetsEveryVideo() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        auto a = libraryVideo("a", "A.MOV", 80'000'000, streamFacts(1920, 1080, 30));
        auto b = libraryVideo("b", "B.MOV", 90'000'000, streamFacts(1920, 1080, 30));
        // Only `a` gets a quality of its own. `b` stays at the default, so the two differ and the
        // title has to say "Mixed".
        h.model->enqueuer().selectVideoQuality(QualityLevel::low, {a});
        inspector.show({a, b}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "Video Quality \u00B7 Mixed"));
        auto* segments = inspector.content()->findChild<QWidget*>("videoQuality");
        QVERIFY(segments);
        // The segments are told apart by their text, and the same loop checks that none of them is
        // selected yet.
        QToolButton* high = nullptr;
        for (auto* button : segments->findChildren<QToolButton*>()) {
            QVERIFY2(!button->isChecked(), "a mixed selection selects no segment");
            if (button->text() == "High") high = button;
        }
        QVERIFY(high);
        high->click();
        // Read back by source for each video: one click must replace the choice stored for `a` and
        // also set `b`, which had none.
        QCOMPARE(h.model->enqueuer().videoQuality(a.source), QualityLevel::high);
        QCOMPARE(h.model->enqueuer().videoQuality(b.source), QualityLevel::high);
        inspector.rebuildNow();
        // The exact match matters here: the title must have lost its "Mixed" ending now that both
        // videos are at High.
        QVERIFY(showsText(inspector.content(), "Video Quality"));
    }

    void aSettingChangedHereIsWhatTheQueuedJobTakes() {
        InspectorModel h;
        // Whether a section is open is read from the defaults, so the key is set before the
        // inspector is made.
        h.defaults->setBool("inspector.section.videoEncoding", true);
        MediaInspector inspector(h.environment());
        auto item = fileVideo((h.folder() / "clip.mov").string(), 80'000'000, streamFacts(3840, 2160, 30));
        inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        auto* section = inspector.content()->findChild<EncodingSettingsSection*>();
        QVERIFY(section && section->section()->isExpanded());
        QComboBox* resolution = nullptr;
        // The resolution box is recognised by its entries: it is the one that lists "720p".
        for (auto* box : section->findChildren<QComboBox*>())
            if (box->findText("720p") >= 0) resolution = box;
        QVERIFY(resolution);
        int p720 = resolution->findText("720p");
        QVERIFY(p720 >= 0);
        resolution->setCurrentIndex(p720);
        // Qt emits `activated` only when a user picks an entry, not when code sets the index, so
        // the test emits it after moving the index.
        Q_EMIT resolution->activated(p720);
        QCOMPARE(h.settings->outputResolution(), OutputResolution::p720);
        // Lets whatever the changed setting posted run before the column is rebuilt and the button
        // looked up.
        QCoreApplication::processEvents();
        inspector.rebuildNow();
        QPushButton* add = nullptr;
        for (auto* b : inspector.content()->findChildren<QPushButton*>())
            if (b->objectName() == "addToQueue") add = b; // its accessibility identifier
        QVERIFY(add);
        QVERIFY2(add->isEnabled(), qPrintable(add->text()));
        add->click();
        // The click need not have added the job by the time it returns, so the list is polled. Its
        // profile must then hold the resolution picked above, not the one in force when the item
        // was first shown.
        QTRY_COMPARE_WITH_TIMEOUT(h.model->queue().jobs().size(), std::size_t(1), test::workLimitMs);
        QCOMPARE(h.model->queue().jobs()[0].profile.output.resolution, OutputResolution::p720);
    }

    // Progress reports and other changes arrive many times a second: the column remakes only what
    // they touch, and nothing the user is working in.
    void anOpenPickerAHalfTypedNumberAndAHeldButtonSurviveTicks() {
        InspectorModel h;
        h.defaults->setBool("inspector.section.videoEncoding", true);
        // The custom resolution is what brings up the "Short side" number field used in the second
        // part.
        h.settings->setOutputResolution(OutputResolution::custom);
        MediaInspector inspector(h.environment());
        inspector.resize(380, 1000);
        auto item = fileVideo((h.folder() / "clip.mov").string(), 80'000'000, streamFacts(3840, 2160, 30));
        inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        // `MediaInspector` has a `show` of its own that takes a selection and hides the inherited
        // one, so the widget's version is named in full.
        inspector.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        // Keyboard focus needs an active window; without it the `hasFocus` checks below could not
        // hold.
        QApplication::setActiveWindow(&inspector);
        bool flip = false;
        // One burst of changes: three rounds of job, estimate, prober and settings signals, then a
        // single update. `flip` lives outside the lambda, so the value written keeps alternating
        // across calls instead of repeating one that is already set.
        auto ticks = [&] {
            for (int i = 0; i < 3; ++i) {
                h.model->queue().jobsChanged.emit(JobListChange{.progressed = {"running"}});
                h.model->estimates().statesChanged.emit();
                h.model->prober().stateChanged.emit();
                h.settings->setWriteSearchMarker(flip = !flip); // a setting every section may read
            }
            inspector.updateNow();
            QCoreApplication::processEvents();
        };

        // A `QPointer` turns null when its widget is deleted. That is how the test tells a section
        // that was remade from one that stayed: a null pointer means the old widget is gone.
        QPointer<PreviewSection> top = inspector.content()->findChild<PreviewSection*>();
        QPointer<EstimateSection> estimate = inspector.content()->findChild<EstimateSection*>();
        QPointer<EncodingSettingsSection> encoding = inspector.content()->findChild<EncodingSettingsSection*>();
        QVERIFY(top && estimate && encoding);
        QPointer<QComboBox> picker = encoding->findChild<QComboBox*>();
        QVERIFY(picker);
        // The popup has to be really open before the ticks, since an open picker is what holds
        // back the remaking of its section.
        picker->showPopup();
        QTRY_VERIFY_WITH_TIMEOUT(picker->view()->isVisible(), test::workLimitMs);
        ticks();
        QVERIFY2(picker && picker->view()->isVisible(), "an open picker stays open");
        // Polled because a replaced section may be deleted later by the event loop rather than
        // during the update. The preview section is checked afterwards, when the remaking has
        // demonstrably taken place.
        QTRY_VERIFY2_WITH_TIMEOUT(!estimate, "what the ticks touch is remade in place", test::workLimitMs);
        QVERIFY2(top, "what they do not touch stays");
        // Closing the picker sends no further change, so the section has to remember by itself
        // that it was passed over and is still due.
        picker->hidePopup();
        QTRY_VERIFY2_WITH_TIMEOUT(!encoding, "a closed picker's section catches up", test::workLimitMs);

        // The earlier pointer is null by now, so the section is looked up again, and the number
        // field is found in the new one by its accessible name.
        encoding = inspector.content()->findChild<EncodingSettingsSection*>();
        QPointer<QSpinBox> field;
        for (auto* box : encoding->findChildren<QSpinBox*>())
            if (box->accessibleName() == "Short side") field = box;
        QVERIFY(field);
        const int before = h.settings->customShortSide();
        field->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), test::workLimitMs);
        // With the old number selected, the typed digits replace it instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, "1234");
        ticks();
        QVERIFY2(field && field->hasFocus(), "a field being typed in stays");
        // The field may show a thousands separator, so both "1234" and "1,234" are accepted.
        QVERIFY(field->text().contains("1234") || field->text().contains("1,234"));
        // Typing alone must not reach the settings; the number is stored only when the field loses
        // focus, which the next step brings about.
        QCOMPARE(h.settings->customShortSide(), before);
        inspector.content()->findChild<QComboBox*>()->setFocus(); // leaving the field commits it
        QTRY_COMPARE_WITH_TIMEOUT(h.settings->customShortSide(), 1234, test::workLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!field, "the section catches up once the field is left", test::workLimitMs);

        // Looked up after the sections have been remade, and held in a `QPointer` so that a button
        // deleted during the ticks shows as null instead of dangling.
        QPointer<QPushButton> add;
        for (auto* b : inspector.content()->findChildren<QPushButton*>())
            if (b->objectName() == "addToQueue") add = b;
        QVERIFY(add && add->isEnabled());
        // Press and release are sent apart so that the ticks fall between them. Were the button
        // replaced in that gap, the release would complete no click and no job would be added,
        // which the last check would catch.
        QTest::mousePress(add, Qt::LeftButton);
        ticks();
        QVERIFY2(add && add->isVisible() && add->isDown(), "a button held down stays");
        QTest::mouseRelease(add, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(h.model->queue().jobs().size(), std::size_t(1), test::workLimitMs);
    }

    // A running job reports progress many times a second and nothing in the column shows it: a tick
    // remakes no part, while a job that changes where the item stands remakes the parts that say so.
    void aProgressTickRemakesNothingButAChangedJobDoes() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        auto item = fileVideo((h.folder() / "clip.mov").string(), 80'000'000, streamFacts(1920, 1080, 30));
        inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        // How many widgets of the column a change (or none) remakes.
        auto after = [&](std::optional<JobListChange> change) {
            const auto widgets = inspector.findChildren<QWidget*>();
            std::vector<QPointer<QWidget>> parts(widgets.begin(), widgets.end());
            if (change) h.model->queue().jobsChanged.emit(*change);
            QCoreApplication::processEvents();
            inspector.updateNow();
            // `processEvents` outside a running event loop does not carry out `deleteLater`, so
            // the pending deletions are delivered by hand. Without this, replaced widgets would
            // still be alive and the count would stay 0.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return int(std::count_if(parts.begin(), parts.end(), [](const QPointer<QWidget>& part) { return !part; }));
        };
        // Showing the item can start work that remakes parts a little later. Calling `after` with
        // no change until it counts 0 gives a quiet column, so that the counts below belong to the
        // emitted signals alone.
        QTRY_COMPARE_WITH_TIMEOUT(after(std::nullopt), 0, test::workLimitMs); // what showing the item set off
        // The two lists of a job change mean different things to the column: an id under
        // `progressed` must leave every widget alone, while the same id under `updated` must
        // replace at least one.
        QCOMPARE(after(JobListChange{.progressed = {"running"}}), 0);
        QVERIFY2(after(JobListChange{.updated = {"running"}}) > 0, "a job's new status reaches the column");
    }

    // A wheel turned to scroll the column passes over Encoding Settings without changing any of them.
    void theWheelScrollsPastEncodingSettings() {
        InspectorModel h;
        h.defaults->setBool("inspector.section.videoEncoding", true);
        // The three custom choices bring up the controls that exist only for them, so that the
        // wheel is tried on those as well.
        h.settings->setOutputResolution(OutputResolution::custom);
        h.settings->setFrameRateLimit(FrameRateLimit::custom);
        h.settings->setSpeedMode(SpeedMode::custom);
        MediaInspector inspector(h.environment());
        inspector.resize(380, 420);
        auto item = fileVideo((h.folder() / "clip.mov").string(), 80'000'000, streamFacts(3840, 2160, 30));
        inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        inspector.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&inspector));
        int changes = 0;
        // Counts every emission of the signal and ignores its argument, so a change to a setting
        // nobody thought of is noticed too.
        const auto counting = h.settings->changed.connect([&](std::string_view) { ++changes; });
        // Gathers the pickers and number fields afresh on each call, because a section may be
        // remade between two turns of the wheel and old pointers would then dangle.
        const auto settingsIn = [&] {
            QList<QWidget*> found;
            for (auto* box : inspector.content()->findChild<EncodingSettingsSection*>()->findChildren<QWidget*>())
                if (qobject_cast<QComboBox*>(box) || qobject_cast<QAbstractSpinBox*>(box)) found.push_back(box);
            return found;
        };
        const auto count = settingsIn().size();
        // Guards the loop below: if the section were folded or the custom controls missing, too
        // few controls would be tested and the loop could pass without proving much.
        QVERIFY2(count >= 8, "speed, encoder, preset, scaler, resolution, frame rate and both numbers");
        for (qsizetype i = 0; i < count; ++i) {
            // `value` yields null for an index past the end instead of asserting, so a list that
            // shrank on the way fails at the next check.
            QWidget* control = settingsIn().value(i);
            QVERIFY(control);
            const QByteArray name = control->accessibleName().toUtf8();
            QVERIFY2(test::wheelScrollsPast(control), name.constData());
            // The counter is never reset, but the test stops at the first failure, so the name
            // reported is that of the control that changed a setting.
            QVERIFY2(changes == 0, name.constData());
        }
    }

    // The copy-size section of a copy shows its own size, and of a file that cannot be read the
    // reason, never an estimate; neither offers a sample to compare.
    void theCopySizeSectionOfACopyOrAnUnreadableFileHasNoEstimate() {
        InspectorModel h;
        h.defaults->setBool("inspector.section.copySize", true);
        MediaInspector inspector(h.environment());
        // Nothing in this item but its file name says that it is a copy; the "__Pressbloom" ending
        // is what sets it apart from an ordinary library video.
        auto copy = libraryVideo("c", "clip2__Pressbloom.mov", 998'000, streamFacts(1920, 1080, 30));
        inspector.show({copy}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        auto* section = inspector.content()->findChild<EstimateSection*>();
        QVERIFY(section);
        // Sizes are in decimal units: 998,000 bytes read "998 KB". The header's summary and a
        // label within the section must both give the copy's own size.
        QCOMPARE(section->findChild<InspectorSection*>()->header()->summary(), QString("998 KB"));
        QVERIFY(showsText(section, "998 KB"));
        QVERIFY2(!section->findChild<QPushButton*>(), "no Quick Estimate for a copy");

        auto broken = fileVideo((h.folder() / "broken.mp4").string(), 1'000'000, std::nullopt);
        // The failure carries its message, and the section has to repeat that sentence word for
        // word.
        broken.metadata = MediaItem::MetadataState::failed("\u201Cbroken.mp4\u201D could not be read as a video.");
        inspector.show({broken}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        section = inspector.content()->findChild<EstimateSection*>();
        QVERIFY(section);
        bool says = false;
        for (auto* note : section->findChildren<InspectorNote*>()) says |= note->text() == QString::fromStdString(broken.metadata.message);
        QVERIFY(says);
        // The header has only a short form, while the full reason stands in the note.
        QCOMPARE(section->findChild<InspectorSection*>()->header()->summary(), QString("Cannot be read"));
        QVERIFY(!section->findChild<QPushButton*>());

        // Searches the whole inspector and not just `content()`, because the button sits in a
        // footer. Pending deletions are carried out first, or the button of the item shown before
        // would still be found and give a false yes.
        auto offersCompare = [&inspector](const MediaItem& item) {
            inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
            inspector.rebuildNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the last footer goes
            for (auto* button : inspector.findChildren<QPushButton*>())
                if (button->text().startsWith("Compare with Original")) return true;
            return false;
        };
        // The ordinary video comes first to prove that the button can be found at all; without a
        // yes here, the two refusals below would also pass if its text had changed.
        QVERIFY(offersCompare(libraryVideo("v", "V.MOV", 1'000'000, streamFacts(1920, 1080, 30))));
        QVERIFY2(!offersCompare(broken), "no sample of a file that cannot be read");
        QVERIFY2(!offersCompare(copy), "no sample of a copy that is never compressed again");
    }

    // A file that cannot be read says why below its name and offers no picture to preview and no
    // quality, settings or folder for a copy that cannot be made; one found unreadable while it is
    // selected loses them too. A copy this program made keeps its picture and is offered none either.
    void aFileThatCannotBeReadOrACopySaysWhyAndOffersNoCopyChoices() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        // Names the parts the column has at the moment, always in the same order, since lists
        // compare equal only when their order matches. It fetches `content()` anew on each call,
        // so it can be polled while the column is being remade.
        auto offers = [&inspector] {
            QStringList found;
            QWidget* content = inspector.content();
            if (content->findChild<InspectorPreview*>()) found << "picture";
            if (content->findChild<QWidget*>("videoQuality")) found << "quality";
            if (content->findChild<EncodingSettingsSection*>()) found << "settings";
            if (content->findChild<OutputSection*>()) found << "folder";
            if (content->findChild<OriginalArchiveSection*>()) found << "archive";
            return found;
        };
        const QStringList everything{"picture", "quality", "settings", "folder", "archive"};
        auto item = fileVideo((h.folder() / "broken.mp4").string(), 300'000, std::nullopt);
        // While the metadata is still loading nothing is known to be wrong, so every choice is
        // offered.
        item.metadata = MediaItem::MetadataState::loading();
        inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        QCOMPARE(offers(), everything);

        const std::string why = "\u201Cbroken.mp4\u201D could not be read as a video: it may be damaged, cut short or not a video.";
        item.metadata = MediaItem::MetadataState::failed(why);
        // The same item is shown again with only its metadata state changed, and without
        // `rebuildNow`: the column has to notice the difference and update on its own.
        inspector.show({item}, MediaInspector::Loading::no, SelectionList::videos);
        QTRY_COMPARE_WITH_TIMEOUT(offers(), QStringList(), 5000); // the update is one posted pass
        auto* top = inspector.content()->findChild<PreviewSection*>();
        QVERIFY(top);
        bool says = false;
        for (auto* note : top->findChildren<InspectorNote*>()) says |= note->text() == QString::fromStdString(why);
        QVERIFY2(says, "the reason shows below the name, not folded away");
        // 300,000 bytes read "300 KB". The creation date is counted back from the current time, so
        // the expected text is formatted from the item instead of being written out.
        QVERIFY(showsText(top, "300 KB \u00B7 " + QString::fromStdString(Format::date(item.creationDate))));
        QVERIFY(inspector.content()->findChild<InfoSection*>());

        // A readable video must bring every part back: what an unreadable file removed may not
        // stay away for the next selection.
        inspector.show({libraryVideo("v", "V.MOV", 1'000'000, streamFacts(1920, 1080, 30))}, MediaInspector::Loading::no,
                       SelectionList::videos);
        inspector.rebuildNow();
        QCOMPARE(offers(), everything);

        inspector.show({libraryVideo("c", "clip2__Pressbloom.mov", 998'000, streamFacts(1920, 1080, 30))},
                       MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        // Unlike the unreadable file, which leaves the list empty, a copy keeps its picture and
        // loses only the choices for making another copy.
        QCOMPARE(offers(), QStringList{"picture"});
    }

    void theEstimateStoresSaveFailureIsShown() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        // A non-empty folder where the store writes its file: the save cannot replace it.
        std::filesystem::create_directories(h.model->estimates().path() / "taken");
        // Clearing makes the store write its file at once, so the error can be read on the next
        // line without waiting.
        h.model->estimates().clearAll();
        QVERIFY(h.model->estimates().saveError().has_value());
        inspector.show({libraryVideo("v", "V.MOV", 1'000'000, std::nullopt)}, MediaInspector::Loading::no, SelectionList::videos);
        inspector.rebuildNow();
        bool shown = false;
        for (auto* note : inspector.content()->findChildren<InspectorNote*>())
            shown |= note->text().toStdString() == *h.model->estimates().saveError();
        QVERIFY(shown);
    }

    void choosingAWorkingFolderStoresItAtOnceAndCancellingChangesNothing() {
        InspectorModel h;
        const auto before = h.settings->outputRootPath();
        // The folder dialog is passed in as a function, so no window opens; returning no value
        // stands for Cancel.
        OutputSection::chooseWorkingFolder(*h.settings, [](const QString&, QWidget*) { return std::nullopt; }, nullptr);
        QCOMPARE(h.settings->outputRootPath(), before);
        // The harness has already stored its "out" folder, so `before` is not empty and a key that
        // had gone missing from the defaults would fail here.
        QCOMPARE(h.defaults->string("outputRoot").value_or(""), before);
        const auto chosen = (h.folder() / "Encodes").string();
        // Taken before the choice, because the dialog must open at the folder in use until then,
        // and a successful choice replaces it.
        const auto rootBefore = h.settings->outputRoot().string();
        QString startedAt;
        OutputSection::chooseWorkingFolder(
            *h.settings,
            [&](const QString& start, QWidget*) -> std::optional<QString> {
                startedAt = start;
                return QString::fromStdString(chosen);
            },
            nullptr);
        QCOMPARE(startedAt.toStdString(), rootBefore);
        QCOMPARE(h.settings->outputRootPath(), chosen);
        // Both places are checked: the settings object in use and the defaults beneath it, since a
        // choice that reached only the first would not be stored.
        QCOMPARE(h.defaults->string("outputRoot").value_or(""), chosen);

        // A folder that cannot be made (a file stands in its way) is refused with a sentence.
        std::ofstream(h.folder() / "plain-file") << "x";
        // No directory can be created beneath a regular file, so this path fails on every platform
        // and for every user, without relying on permissions.
        const auto blocked = (h.folder() / "plain-file" / "Encodes").string();
        auto problem = OutputSection::chooseWorkingFolder(
            *h.settings, [&](const QString&, QWidget*) { return std::optional(QString::fromStdString(blocked)); }, nullptr);
        QVERIFY(problem && problem->endsWith('.'));
        // A refusal leaves the folder chosen in the step before, not the one the harness began
        // with.
        QCOMPARE(h.settings->outputRootPath(), chosen);
        QCOMPARE(h.defaults->string("outputRoot").value_or(""), chosen);
    }

    void measureExactlyNeedsACompressiblePhoto() {
        InspectorModel h;
        // A PNG is kept as it is, so a selection of nothing else leaves the button disabled and
        // its tooltip gives the reason.
        auto png = MediaItem(stillPhoto("p", "Screenshot.PNG", "public.png", 300'000));
        PhotoInspector kept(h.environment(), {png});
        QVERIFY(!kept.measureButton()->isEnabled());
        QCOMPARE(kept.measureButton()->toolTip(), QString("Nothing to measure: the selected photos are kept as is"));
        auto jpeg = MediaItem(stillPhoto("j", "IMG_2.JPG", "public.jpeg", 3'000'000));
        // One compressible photo is enough: the JPEG enables the button although the PNG beside it
        // will be left alone.
        PhotoInspector measurable(h.environment(), {jpeg, png});
        QVERIFY(measurable.measureButton()->isEnabled());

        // A copy this program made offers neither a saving nor a measurement, and says why.
        auto copy = MediaItem(stillPhoto("c", "IMG_2__Pressbloom.JPG", "public.jpeg", 3'000'000));
        QVERIFY(h.model->rowContext().notCompressedReason(copy));
        PhotoInspector done(h.environment(), {copy});
        QVERIFY(!done.measureButton()->isEnabled());
        QVERIFY2(!done.findChild<QWidget*>("photoQuality"), "no quality for a copy");
        // Shows that the name "photoQuality" does find the control where it belongs, so that its
        // absence for the copy means something.
        QVERIFY(measurable.findChild<QWidget*>("photoQuality"));
        QVERIFY(!done.findChild<ResultCard*>());
        bool says = false;
        for (auto* label : done.findChildren<QLabel*>())
            says |= label->text().startsWith("This is a compressed copy made by Pressbloom");
        QVERIFY(says);
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::MediaInspectorTest)
#include "MediaInspectorTest.moc"
