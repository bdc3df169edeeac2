// Screenshots of the inspector column in light and dark: one and several videos, one and several
// photos, a Live Photo and a RAW pair, with every section open, pictures from the shared fixtures.
#include "InspectorTestSupport.h"
#include "TestSupport.h"
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/inspector/MediaInspector.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QtTest>

namespace shrinkwell {

using namespace test;

namespace {

// A shared fixture, or none when the shared data is not here.
std::filesystem::path fixture(const std::string& relative) {
    // An empty directory is caught before joining, since an empty path joined with "fixtures"
    // would be looked up relative to the working directory. Callers get an empty path both for a
    // missing folder and for a missing file.
    const auto shared = sharedDir();
    auto path = shared.empty() ? std::filesystem::path() : shared / "fixtures" / relative;
    return !path.empty() && std::filesystem::exists(path) ? path : std::filesystem::path();
}

// Keeps the name, size and flags stated in the candidate and replaces only the source, so the
// picture comes from the fixture while the facts stay those the test chose.
MediaItem photoFile(const std::filesystem::path& file, PhotoCandidate photo) {
    MediaItem item(photo);
    item.source = MediaSource::file(file.string());
    return item;
}

} // namespace

// The main window's inspector column.
constexpr int inspectorColumnWidth = 340;

class InspectorScreenshotTest : public QObject {
    Q_OBJECT

    std::unique_ptr<InspectorModel> h;
    std::shared_ptr<ThumbnailMaker> maker;
    // Declared after h and so destroyed before it, as its provider is built with h->main.
    std::unique_ptr<ThumbnailService> thumbnails;

    // Saves one selection in both schemes, then checks the same selection at a large font in a
    // second inspector. A failed check returns from this function only, so the calling test still
    // goes on to its next selection.
    void shoot(const std::vector<MediaItem>& items, bool showsPhotos, const QString& name) {
        MediaInspector inspector(h->environment(thumbnails.get()));
        inspector.resize(340, 1100);
        inspector.show(items, MediaInspector::Loading::no, showsPhotos ? SelectionList::photos : SelectionList::videos);
        inspector.rebuildNow();
        // Let the pictures and the totals arrive before the picture is taken.
        QElapsedTimer timer;
        timer.start();
        // Four seconds is a limit, not a failure: after it the screenshot is taken with whatever
        // has arrived.
        while (timer.elapsed() < 4000) {
            // Looked up again on each pass, so previews replaced in the meantime are not touched.
            auto previews = inspector.findChildren<InspectorPreview*>();
            bool ready = std::all_of(previews.begin(), previews.end(), [](auto* p) { return !p->image().isNull(); });
            // The totals have no readiness check here, so even finished pictures wait until 1.5 s
            // have passed. With no previews at all, all_of is true at once and this minimum alone
            // sets the wait.
            if (ready && timer.elapsed() > 1500) break;
            // Runs the event loop while waiting; a plain sleep would hold back the results being
            // waited for.
            QTest::qWait(50);
        }
        QCOMPARE(saveScreenshots(inspector, name).size(), 2);

        // At a 1.25× font the column at its usual width cuts nothing and overlaps nothing.
        const QStringList faults = checkAtLargeFont(
            [&] {
                // Nothing here deletes this inspector: the pointer is handed to checkAtLargeFont.
                auto* large = new MediaInspector(h->environment(thumbnails.get()));
                large->show(items, MediaInspector::Loading::no, showsPhotos ? SelectionList::photos : SelectionList::videos);
                large->rebuildNow();
                return large;
            },
            name, QSize(inspectorColumnWidth, 1100));
        // One test calls shoot() several times, so the name tells which selection failed.
        QVERIFY2(faults.isEmpty(), qPrintable(name + ": " + faults.join(" ")));
    }

private slots:
    void initTestCase() {
        // One file stands for the whole set of fixtures; skipping here skips all the tests of the
        // class.
        if (fixture("live_photo/train.mov").empty()) QSKIP("The shared fixtures are not beside the repository (../shared), and SHRINKWELL_SHARED_DIR names none.");
        h = std::make_unique<InspectorModel>();
        // Stored before an inspector is built, because a section without a stored state may start
        // collapsed and its rows would be missing from the picture.
        for (const char* key : {"inspector.section.info", "inspector.section.videoEncoding", "inspector.section.copySize",
                                "inspector.section.output", "inspector.section.photo.details"})
            h->defaults->setBool(key, true);
        maker = std::make_shared<ThumbnailMaker>(std::make_shared<ThumbnailDiskCache>(h->folder() / "thumbs"));
        thumbnails = std::make_unique<ThumbnailService>(std::make_shared<ThumbnailProvider>(
            h->main, [m = maker](const MediaSource& s, int side, const std::string& key, std::stop_token stop) {
                return m->make(s, side, key, stop);
            }));
    }

    void videos() {
        auto train = fileVideo(fixture("live_photo/train.mov").string(), 1'509'892, streamFacts(1920, 1080, 29.97, 90));
        auto dolby = fileVideo(fixture("dolby_vision/dolbyVision-hdr.MOV").string(), 64'565, streamFacts(3840, 2160, 60));
        // Writes into the probe that fileVideo filled from the stream facts; the profile number
        // here and in the risk below should stay the same.
        dolby.probe->dolbyVisionProfile = 5;
        dolby.risks = {MediaRisk::dolbyVision(5), MediaRisk::hdr()};
        dolby.metadata = MediaItem::MetadataState::failed("The file ends before its last frame.");
        shoot({train}, false, "inspector-video-single");
        shoot({dolby}, false, "inspector-video-dolby-vision");
        // Comes after the single shots because the choice stays in the shared model: train is now
        // set to high while dolby keeps its own setting, which gives the last shot a mixed
        // selection.
        h->model->enqueuer().selectVideoQuality(QualityLevel::high, {train});
        shoot({train, dolby, train}, false, "inspector-video-multiple");
    }

    void photos() {
        auto heic = stillPhoto("h", "IMG_1853.HEIC", "public.heic", 1'258'679, 4032, 3024);
        heic.hasGainMap = true;
        heic.mediaSubtypes = PhotoSubtype::hdrPhoto | PhotoSubtype::depthEffect;
        auto jpeg = stillPhoto("j", "IMG_1064.jpeg", "public.jpeg", 2'175'827, 8000, 6000);
        jpeg.isEdited = true;
        // The size covers both halves of the Live Photo: 3,478,530 bytes plus the 1,509,892 that
        // videos() gives for train.mov, 4,988,422 in all.
        auto live = stillPhoto("l", "train.jpg", "public.jpeg", 3'478'530 + 1'509'892);
        live.mediaSubtypes = PhotoSubtype::live;
        auto raw = stillPhoto("r", "IMG_1361.dng", "com.adobe.raw-image", 64'104);
        raw.hasRAWPair = true;
        raw.alternate = AlternatePhoto{"IMG_1361.HEIC", "public.heic", 1'100'000};
        // Repeats the size of the alternate above, so change both together.
        raw.originalCompanionBytes = 1'100'000;
        auto heicItem = photoFile(fixture("heic/IMG_1853.HEIC"), heic);
        auto jpegItem = photoFile(fixture("jpeg/IMG_1064.jpeg"), jpeg);
        auto liveItem = photoFile(fixture("live_photo/train.jpg"), live);
        auto rawItem = photoFile(fixture("dng/IMG_1361.dng"), raw);
        shoot({jpegItem}, true, "inspector-photo-single");
        shoot({liveItem}, true, "inspector-photo-live");
        shoot({rawItem}, true, "inspector-photo-raw-pair");
        shoot({heicItem, jpegItem, liveItem, rawItem}, true, "inspector-photo-multiple");
        // With nothing selected, the flag still decides which list the inspector is told it
        // belongs to.
        shoot({}, true, "inspector-empty");
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::InspectorScreenshotTest)
#include "InspectorScreenshotTest.moc"
