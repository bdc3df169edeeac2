// The inspector column on a real model: what it shows for each selection, and that its controls
// reach the model (qualities, settings that queued jobs take, Measure Exactly) and its failures
// reach the user.
#include "InspectorTestSupport.h"
#include "ui/inspector/EncodingSettingsSection.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/MediaInspector.h"
#include "ui/inspector/PhotoInspector.h"
#include "ui/support/QtTestMain.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace shrinkwell {

using namespace test;

namespace {

bool showsText(QWidget* root, const QString& text) {
    for (auto* l : root->findChildren<QLabel*>())
        if (l->text() == text || l->toolTip() == text) return true;
    return false;
}

} // namespace

class MediaInspectorTest : public QObject {
    Q_OBJECT

private slots:
    void showsLoadingEmptyPhotosOrVideos() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        auto video = libraryVideo("v", "IMG_0001.MOV", 80'000'000, streamFacts(1920, 1080, 30));
        auto photo = MediaItem(stillPhoto("p", "IMG_1.HEIC", "public.heic", 2'000'000));

        inspector.show({video}, true, false);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "Loading\u2026"));

        inspector.show({}, false, true);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "No Selection"));
        QVERIFY(showsText(inspector.content(), "Select photos to see what compressing them would save."));

        inspector.show({photo}, false, true);
        inspector.rebuildNow();
        QVERIFY(qobject_cast<PhotoInspector*>(inspector.content()));

        inspector.show({photo, video}, false, true);
        inspector.rebuildNow();
        QVERIFY(!qobject_cast<PhotoInspector*>(inspector.content()));
        QVERIFY(inspector.content()->findChild<EncodingSettingsSection*>());
    }

    void qualityPickerSetsEveryVideo() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        auto a = libraryVideo("a", "A.MOV", 80'000'000, streamFacts(1920, 1080, 30));
        auto b = libraryVideo("b", "B.MOV", 90'000'000, streamFacts(1920, 1080, 30));
        h.model->selectVideoQuality(QualityLevel::low, {a});
        inspector.show({a, b}, false, false);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "Video Quality \u00B7 Mixed"));
        auto* segments = inspector.content()->findChild<QWidget*>("videoQuality");
        QVERIFY(segments);
        QToolButton* high = nullptr;
        for (auto* button : segments->findChildren<QToolButton*>()) {
            QVERIFY2(!button->isChecked(), "a mixed selection selects no segment");
            if (button->text() == "High") high = button;
        }
        QVERIFY(high);
        high->click();
        QCOMPARE(h.model->videoQuality(a.source), QualityLevel::high);
        QCOMPARE(h.model->videoQuality(b.source), QualityLevel::high);
        inspector.rebuildNow();
        QVERIFY(showsText(inspector.content(), "Video Quality"));
    }

    void aSettingChangedHereIsWhatTheQueuedJobTakes() {
        InspectorModel h;
        h.defaults->setBool("inspector.section.videoEncoding", true);
        MediaInspector inspector(h.environment());
        auto item = fileVideo((h.folder() / "clip.mov").string(), 80'000'000, streamFacts(3840, 2160, 30));
        inspector.show({item}, false, false);
        inspector.rebuildNow();
        auto* section = inspector.content()->findChild<EncodingSettingsSection*>();
        QVERIFY(section && section->section()->isExpanded());
        auto* resolution = section->findChild<QComboBox*>();
        QVERIFY(resolution);
        int p720 = resolution->findText("720p");
        QVERIFY(p720 >= 0);
        resolution->setCurrentIndex(p720);
        Q_EMIT resolution->activated(p720);
        QCOMPARE(h.settings->outputResolution(), OutputResolution::p720);
        QCoreApplication::processEvents();
        inspector.rebuildNow();
        QPushButton* add = nullptr;
        for (auto* b : inspector.content()->findChildren<QPushButton*>())
            if (b->objectName() == "addToQueue") add = b; // its accessibility identifier
        QVERIFY(add);
        QVERIFY2(add->isEnabled(), qPrintable(add->text()));
        add->click();
        QTRY_COMPARE(h.model->queue().jobs().size(), std::size_t(1));
        QCOMPARE(h.model->queue().jobs()[0].profile.output.resolution, OutputResolution::p720);
    }

    void theEstimateStoresSaveFailureIsShown() {
        InspectorModel h;
        MediaInspector inspector(h.environment());
        // A non-empty folder where the store writes its file: the save cannot replace it.
        std::filesystem::create_directories(h.model->estimates().url() / "taken");
        h.model->estimates().clearAll();
        QVERIFY(h.model->estimates().saveError().has_value());
        inspector.show({libraryVideo("v", "V.MOV", 1'000'000, std::nullopt)}, false, false);
        inspector.rebuildNow();
        bool shown = false;
        for (auto* note : inspector.content()->findChildren<InspectorNote*>())
            shown |= note->text().toStdString() == *h.model->estimates().saveError();
        QVERIFY(shown);
    }

    void measureExactlyNeedsACompressiblePhoto() {
        InspectorModel h;
        auto png = MediaItem(stillPhoto("p", "Screenshot.PNG", "public.png", 300'000));
        PhotoInspector kept(h.environment(), {png});
        QVERIFY(!kept.measureButton()->isEnabled());
        QCOMPARE(kept.measureButton()->toolTip(), QString("Nothing to measure: the selected photos are kept as is"));
        auto jpeg = MediaItem(stillPhoto("j", "IMG_2.JPG", "public.jpeg", 3'000'000));
        PhotoInspector measurable(h.environment(), {jpeg, png});
        QVERIFY(measurable.measureButton()->isEnabled());
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::MediaInspectorTest)
#include "MediaInspectorTest.moc"
