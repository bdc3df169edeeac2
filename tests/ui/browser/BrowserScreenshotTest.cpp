// The browser screens over a real library made by shrinkwell-library from generated clips and
// pictures, in light and dark: Videos and Photos lists, Local Files empty and filled.
#include "ScreenTestSupport.h"

#include "lists/MediaListModel.h"
#include "ui/browser/LocalFilesView.h"
#include "ui/browser/PhotosBrowserView.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/browser/MediaListView.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/QtTestSupport.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;
using Status = PhotoLibraryService::AuthorizationStatus;

namespace {

// One generated media file: its file name, the ffmpeg test source that draws it, its frame size
// and its length.
struct Picture {
    const char* name;
    const char* source;
    const char* size;
    double seconds; // 0: a still
};
// The order matters: the four videos come first, and the local files step takes entries 0 to 3 as
// its clips. The waits for four rows in each list rest on there being four videos and four stills.
const Picture pictures[] = {
    {"Harbour at dusk.mov", "mandelbrot", "640x360", 2}, {"Test card.mp4", "smptehdbars", "640x360", 1},
    {"Drone pass.mov", "testsrc2", "640x360", 3},         {"Portrait clip.mov", "mandelbrot", "360x640", 1},
    {"IMG_0001.jpg", "testsrc2", "1600x1200", 0},        {"IMG_0002.jpg", "mandelbrot", "2000x1500", 0},
    {"IMG_0003.jpg", "smptebars", "1200x1600", 0},       {"IMG_0004.jpg", "rgbtestsrc", "1024x768", 0},
};

// False when the program cannot be started, does not finish within the limit, crashes or exits
// with anything but 0.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(test::workLimitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The first entry becomes the input "mandelbrot=size=640x360:rate=25", cut to 2 seconds and so to
// 50 frames. Zero seconds takes the other branch, which writes a single frame. The path goes last,
// where ffmpeg expects its output.
bool make(const Picture& picture, const QString& path) {
    QStringList arguments{"-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          QString("%1=size=%2:rate=25").arg(picture.source, picture.size)};
    if (picture.seconds > 0) arguments << "-t" << QString::number(picture.seconds) << "-pix_fmt" << "yuv420p";
    // A little grain: a camera's pictures are never as smooth (nor as small) as a test pattern.
    else arguments << "-frames:v" << "1" << "-vf" << "noise=alls=12:allf=u" << "-q:v" << "2";
    return run("ffmpeg", arguments << path);
}

// Every visible picture has arrived.
bool thumbnailsSettled(QWidget& screen, ThumbnailService& thumbnails) {
    // A hidden screen would pass straight away, because the loop below skips views that are not
    // visible.
    if (!screen.isVisible()) {
        screen.show();
        if (!QTest::qWaitForWindowExposed(&screen)) return false;
    }
    QTest::qWait(100); // cells wait a frame before they ask
    auto views = screen.findChildren<MediaCollectionView*>();
    const ThumbnailProvider& provider = thumbnails.provider();
    // Both sides must be idle: no visible view still waits for a picture, and the provider is
    // generating none. Before the cells have asked, both are idle too, which is why the pause
    // above has to come first.
    const bool settled = QTest::qWaitFor(
        [&] {
            for (auto* view : views)
                if (view->isVisible() && view->pendingThumbnails() > 0) return false;
            return provider.generationsInFlight() == 0;
        }, test::workLimitMs);
    QTest::qWait(30); // grey conversions land
    return settled;
}

} // namespace

class BrowserScreenshotTest : public QObject {
    Q_OBJECT
    QTemporaryDir cache_;

private Q_SLOTS:
    // Qt Test calls this once before the first case, so the variable is set before any thumbnail
    // is asked for.
    void initTestCase() {
        // The shared thumbnail cache goes to a folder of this test, not the user's.
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
    }

    // The shared library outlives a single case. Qt Test runs this even after a failed check, so
    // the library is let go in either event.
    void cleanupTestCase() { PhotoLibraryService::setSharedLibrary(nullptr); }

    void browserScreensOverARealLibrary() {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) QSKIP("ffmpeg is not installed here, so no media can be generated.");
        // Without the variable this becomes "/shrinkwell-library", which is normally not there, so
        // the case is skipped and does not fail.
        const QString tool = qEnvironmentVariable("SHRINKWELL_TOOLS_BUNDLE") + "/shrinkwell-library";
        if (!QFileInfo(tool).isExecutable()) QSKIP("shrinkwell-library is not built; set SHRINKWELL_TOOLS_BUNDLE.");

        ScreenHarness h;
        const QString camera = QString::fromStdString((h.folder() / "camera").string());
        const QString libraryFolder = QString::fromStdString((h.folder() / "Library").string());
        fs::create_directories(camera.toStdString());
        QStringList files;
        int day = 0;
        for (const Picture& picture : pictures) {
            files << camera + "/" + picture.name;
            QVERIFY2(make(picture, files.back()), picture.name);
            // Taken on different days, as a camera's files are.
            fs::last_write_time(files.back().toStdString(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 9 * ++day));
        }
        QVERIFY(run(tool, {"create", libraryFolder}));
        QVERIFY(run(tool, QStringList{"import", libraryFolder} + files));
        // Opened only after the import, and before the model below is built on live access to the
        // library.
        QCOMPARE(PhotoLibraryService::openLibrary(libraryFolder.toStdString()).status, Status::authorized);

        // A model on the live library, with the tools of this computer.
        AppModel::Options options;
        options.settings = &h.settings;
        options.defaults = &h.defaults;
        // Kept apart from the harness's own storage by a folder name of its own.
        options.storageDirectory = h.folder() / "storage2";
        options.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
        options.queue.workRoots = {h.folder() / "work"};
        // Declared before the window and the screens, and therefore destroyed after them; the
        // context holds a plain pointer to it.
        auto model = std::make_unique<AppModel>(h.main, PhotoLibraryAccess::live(), std::move(options));
        WindowState window(h.main, &h.defaults);
        UiContext context{.mainQueue = &h.main, .model = model.get(), .settings = &h.settings,
                          .jobs = &model->jobs(),};
        model->setAuthorization(Status::authorized);
        model->scan().startAudit(ScanMode::shown);
        QVERIFY(QTest::qWaitFor([&] { return model->scan().hasLibrary() && !model->scan().isScanning(); }, test::workLimitMs));
        window.bind(*model);

        MediaListModel& videos = *window.listOf(SidebarSection::videos);
        QVERIFY(QTest::qWaitFor([&] { return videos.isLoaded() && videos.rows().size() == 4; }, test::workLimitMs));
        PhotosBrowserView videoScreen(context, window, MediaKind::video);
        videoScreen.resize(1000, 640);
        // Safe to index because four rows were just waited for. The selection gives the status bar
        // something to act on.
        window.setSelection(SidebarSection::videos, {videos.rows()[1]->id});
        window.setInspectorShown(false); // the status bar carries Add to Queue
        QVERIFY(thumbnailsSettled(videoScreen, *h.thumbnails));
        saveScreenshots(videoScreen, "browser-videos");

        model->setLibraryKind(MediaKind::photo);
        // The default filter shows only photos that can be compressed, which could leave out some
        // of the four stills.
        h.settings.setPhotoShow(PhotoShowFilter::all);
        model->photoList().refreshPhotoItems();
        MediaListModel& photos = *window.listOf(SidebarSection::photos);
        const bool photosListed = QTest::qWaitFor([&] { return photos.isLoaded() && photos.rows().size() == 4; }, test::workLimitMs);
        // The message gives the count at each stage, from the index through the model to the list,
        // plus the resolver's progress, so a failure shows where photos went missing.
        QVERIFY2(photosListed, qPrintable(QString("%1 photos listed, %2 in the model, %3 in the index")
                                              .arg(photos.rows().size())
                                              .arg(model->photoList().filteredPhotoItems().size())
                                              .arg(model->photoList().photoIndex().photos.size()) + QString(" resolved %1 of %2").arg(model->photoResolver().done()).arg(model->photoResolver().total())));
        window.setInspectorShown(true);
        PhotosBrowserView photoScreen(context, window, MediaKind::photo);
        photoScreen.resize(1000, 640);
        QVERIFY(thumbnailsSettled(photoScreen, *h.thumbnails));
        saveScreenshots(photoScreen, "browser-photos");

        LocalFilesView localScreen(context, window);
        localScreen.resize(1000, 640);
        // Has to come before the clips are added, as the same screen is pictured again when
        // filled.
        saveScreenshots(localScreen, "browser-local-empty");
        std::vector<fs::path> clips;
        for (int i = 0; i < 4; ++i) clips.push_back((camera + "/" + pictures[i].name).toStdString());
        model->localLibrary().add(clips);
        MediaListModel& local = *window.listOf(SidebarSection::localFiles);
        QVERIFY(QTest::qWaitFor([&] { return local.isLoaded() && local.rows().size() == 4; }, test::workLimitMs));
        // Rows are listed before their files have been read, so the picture waits until no probe
        // is left.
        QVERIFY(QTest::qWaitFor([&] { return model->localLibrary().probingCount() == 0; }, test::workLimitMs));
        QVERIFY(thumbnailsSettled(localScreen, *h.thumbnails));
        saveScreenshots(localScreen, "browser-local");

        // At a 1.25× font nothing is cut or runs into its neighbour: in a 1280×800 window, and in
        // the part of it left beside the sidebar and the inspector.
        const std::pair<const char*, std::function<QWidget*()>> large[] = {
            {"browser-videos",
             [&] {
                 // The model holds one library kind at a time, so each builder sets its own before
                 // making the screen. The pictures above left it on photos.
                 model->setLibraryKind(MediaKind::video);
                 return new PhotosBrowserView(context, window, MediaKind::video);
             }},
            {"browser-photos",
             [&] {
                 model->setLibraryKind(MediaKind::photo);
                 return new PhotosBrowserView(context, window, MediaKind::photo);
             }},
            {"browser-local", [&] { return new LocalFilesView(context, window); }},
        };
        // Here make is the builder from the table and hides the function of that name above. The
        // widths are 1280 and 1280 - 220 - 340 = 720, and each ends the picture's name, as in
        // "browser-videos-720".
        for (const auto& [name, make] : large)
            for (const QSize size : {QSize(1280, 800), QSize(1280 - 220 - 340, 800)}) {
                const QStringList faults = checkAtLargeFont(make, QString("%1-%2").arg(name).arg(size.width()), size);
                QVERIFY2(faults.isEmpty(), qPrintable(QString(name) + ": " + faults.join(" ")));
            }
        // At 1.5× the list keeps every figure beside the inspector: the rows grow wider than the list,
        // which scrolls sideways.
        for (const auto& [name, make] : large) {
            // Leaves 610 px, narrower than both widths above, together with the larger font.
            const QSize size(1280 - 250 - 420, 800);
            const QStringList faults = checkAtLargeFont(make, QString("%1-%2").arg(name).arg(size.width()), size, 1.5);
            QVERIFY2(faults.isEmpty(), qPrintable(QString(name) + " at 1.5×: " + faults.join(" ")));
        }
    }
};

SHRINKWELL_QTEST_MAIN(BrowserScreenshotTest)
#include "BrowserScreenshotTest.moc"
