// The main window's viewer goes at the first Esc while its photo is still being decoded, or its
// video's file still being located: the list is back at once with the focus on the item shown, and
// the work, which cannot stop midway, ends on its own later with nothing of it shown.
#include "ui/base/AppSignals.h"
#include "shell/MainWindow.h"
#include "shell/Screens.h"
#include "shell/ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "ui/browser/MediaListView.h"
#include "ui/browser/PhotosBrowserView.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/preview/PreviewStage.h"
#include "ui/preview/ViewerPreview.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QApplication>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace shrinkwell;

namespace {

// Work that, as a libheif decode or a copy out of the library, does not stop when asked: it ends
// when the test releases it, or after a limit short enough that a window waiting for it fails the
// test in seconds instead of hanging.
class Held {
public:
    void hold() {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
        ++finished_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int started_ = 0, finished_ = 0;
};

// The viewer's controller with the real loaders, whose large still and video locate are held.
std::unique_ptr<PreviewController> heldController(MainQueue& main, std::shared_ptr<Held> held) {
    PreviewController::Services s;
    s.player.locate = [held](const MediaItem&, bool, const std::function<void(double)>&) {
        held->hold();
        return std::optional<std::filesystem::path>();
    };
    s.photo.cached = [](const MediaSource&, int) { return PhotoPreviewLoader::Picture(); };
    s.photo.large = [held](const MediaSource&, std::stop_token) {
        held->hold();
        return PhotoPreviewLoader::Large{
            Bitmap{.width = 40, .height = 30, .channels = 4, .pixels = std::vector<std::uint8_t>(40 * 30 * 4, 200)}};
    };
    s.photo.thumbnail = [](const MediaSource&, int, std::function<void(PhotoPreviewLoader::Picture)>) {
        return std::function<void()>([] {});
    };
    s.encoder = [](const MediaItem&, const std::filesystem::path&, PhotoResolution, std::stop_token) {
        return std::optional<PhotoVariantsModel::Output>();
    };
    return std::make_unique<PreviewController>(main, MediaSource(), std::move(s));
}

// The real main window and Photos or Videos screen over a fake library of two photos and two videos.
struct ViewerWindowHarness {
    test::FakePhotoLibrary library; // made before the model that reads it
    test::ModelHarness h{library.access()};
    AppSignals bus;
    std::unique_ptr<ThumbnailService> thumbnails = ThumbnailService::forFiles(h.main);

    ViewerWindowHarness() {
        library.state->stubs = {test::photoStub("P1"), test::photoStub("P2")};
        library.state->videos = {test::videoCandidate("V1"), test::videoCandidate("V2")};
    }
    UiContext context() {
        return {.mainQueue = &h.main, .model = h.model.get(), .settings = &h.settings, .jobs = &h.model->jobs(),
                .bus = &bus, .thumbnails = thumbnails.get()};
    }
};

} // namespace

class ViewerEscapeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFirstEscClosesAtOnceWhileTheItemIsStillLoading_data() {
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a photo being decoded") << SidebarSection::photos << "photos:P2";
        QTest::newRow("a video being located") << SidebarSection::videos << "photos:V2";
    }
    void theFirstEscClosesAtOnceWhileTheItemIsStillLoading() {
        QFETCH(SidebarSection, section);
        QFETCH(QString, shown);
        ViewerWindowHarness w;
        const MediaKind kind = section == SidebarSection::photos ? MediaKind::photo : MediaKind::video;
        w.h.settings.setLibraryKind(kind);
        w.h.settings.setPhotoShow(PhotoShowFilter::all);
        w.h.model->setAuthorization(AppModel::AuthorizationStatus::authorized);
        w.h.model->scan().startAudit(ScanMode::shown);
        QTRY_VERIFY_WITH_TIMEOUT(w.h.model->scan().hasLibrary() && !w.h.model->scan().isScanning(), test::workLimitMs);
        MainWindow window(
            w.context(), makeSectionScreen, [](SidebarSection, const UiContext&, WindowState&) -> QWidget* { return nullptr; },
            section);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        MediaListModel& list = *window.state().listOf(section);
        QTRY_VERIFY_WITH_TIMEOUT(list.isLoaded() && list.rows().size() == 2, test::workLimitMs);

        ViewerModel& viewer = window.state().viewer();
        const UiContext context = w.context();
        auto held = std::make_shared<Held>();
        viewer.setControllerFactory([&](AppModel&) -> std::unique_ptr<ViewerController> {
            return std::make_unique<ViewerPreview>(context, viewer, heldController(w.h.main, held));
        });
        auto* browser = qobject_cast<PhotosBrowserView*>(window.screen(section));
        QVERIFY(browser);
        MediaCollectionView* collection = &browser->listView()->collection();
        const WindowState::Selection selected{shown.toStdString()};
        window.state().setSelection(section, selected);
        collection->setFocus();
        QTest::keyClick(collection, Qt::Key_Space);
        QVERIFY(viewer.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(held->started() > 0, test::workLimitMs);
        QVERIFY(QApplication::focusWidget());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // At once: the list is on screen again and holds the keys, on the item shown.
        QVERIFY(!viewer.isOpen());
        QVERIFY(browser->isVisible());
        QCOMPARE(QApplication::focusWidget(), collection);
        QCOMPARE(window.state().selection(section), selected);
        // What the close left for the event loop waits for no held work.
        QCoreApplication::processEvents();
        QVERIFY2(held->finished() == 0, "the window's thread waited for the held work");
        QVERIFY(window.findChildren<PreviewStage*>().isEmpty());

        // The work ends after all: nothing of it shows, and the list keeps the keys and the item.
        const int started = held->started();
        held->release();
        QTRY_COMPARE_WITH_TIMEOUT(held->finished(), started, test::workLimitMs);
        QTest::qWait(50); // a late result would arrive meanwhile
        QVERIFY(!viewer.isOpen());
        QVERIFY(window.findChildren<PreviewStage*>().isEmpty());
        QVERIFY(browser->isVisible());
        QCOMPARE(QApplication::focusWidget(), collection);
        QCOMPARE(window.state().selection(section), selected);
    }
};

SHRINKWELL_QTEST_MAIN(ViewerEscapeTest)
#include "ViewerEscapeTest.moc"
