/*
 * Generates short clips with ffmpeg, lists them beside one unreadable file, and saves pictures of
 * the collection view as a month-grouped grid and as a list, each in light and dark. Sizes, dates,
 * badges and job states are filled in by hand, while thumbnails are really made from the files:
 * the view asks the service, which uses the provider, which calls the maker. Loading and cutting
 * run on after the view is shown, so each shot first waits for both to finish.
 */
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "ui/base/QtMainQueue.h"
#include "lists/ListTestSupport.h"
#include "ui/collection/MediaCollectionModel.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/QtTestSupport.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Generated clips with the look of real footage: patterns, gradients and motion from ffmpeg's
// own sources, in a few shapes.
struct Clip {
    // Also the file name, placed between single quotes in a shell command, so it must not contain
    // one.
    const char* name;
    const char* source;
    const char* size;
    double seconds;
};
// Positions matter: the test picks badges, job states, the selected tile and the short clip by
// index.
const Clip clips[] = {
    {"Harbour at dusk.mov", "mandelbrot", "640x360", 3},   {"Test card.mp4", "smptehdbars", "640x360", 2},
    {"Drone pass.mov", "testsrc2", "640x360", 6},         {"Portrait clip.mov", "mandelbrot", "360x640", 2},
    {"Life.mp4", "life=mold=10:ratio=0.4:death_color=#203040:life_color=#e0a040", "480x270", 2},
    {"Colour bars.mov", "rgbtestsrc", "640x360", 1},       {"Short one.mov", "testsrc", "640x360", 0.4},
    {"Cellular.mp4", "cellauto=rule=110", "480x270", 2},   {"Wide pan.mov", "mandelbrot", "1280x400", 2},
    {"Evening.mov", "smptebars", "640x360", 4},
};

// Light and dark shots once every picture has arrived: grey pictures are made per background.
bool shoot(MediaCollectionView& view, const ThumbnailProvider& provider, const QString& name) {
    for (Scheme scheme : {Scheme::light, Scheme::dark}) {
        applyScheme(scheme);
        // Without this wait the pending count could still be zero because nothing has been asked
        // for yet, and the check below would pass too early.
        QTest::qWait(60); // cells wait a frame before they ask
        if (!QTest::qWaitFor([&] { return view.pendingThumbnails() == 0 && provider.generationsInFlight() == 0; }, test::workLimitMs))
            return false;
        QTest::qWait(30); // grey conversions land
        QTest::qWait(30); // their cells are drawn, which asks for the pictures' cuts
        if (!QTest::qWaitFor([&] { return view.picturesBeingCut() == 0; }, test::workLimitMs)) return false;
        QTest::qWait(30);
        const QString file = screenshotFolder() + "/" + name + (scheme == Scheme::light ? "-light.png" : "-dark.png");
        if (!renderWidget(view).save(file)) return false;
    }
    applyScheme(Scheme::light);
    return true;
}

} // namespace

// No picture is compared with a reference: the test fails when a clip, a wait, a save or a
// thumbnail check fails.
class CollectionScreenshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gridAndListInLightAndDark() {
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) QSKIP("ffmpeg is not installed here, so no clips can be generated.");
        // Declared first, so the folder is removed only after everything that reads from it is
        // gone.
        QTemporaryDir dir;
        QtMainQueue main(qApp);
        MediaListModel list(main);
        std::vector<MediaItem> items;
        MediaRowContext context = plainContext();
        int index = 0;
        for (const Clip& clip : clips) {
            const QString path = dir.filePath(QString::fromUtf8(clip.name));
            // Options follow a source's name after "=" and each other after ":". So "testsrc"
            // becomes "testsrc=size=640x360:rate=25", while "life=mold=10…" already has options
            // and continues with ":size=480x270:rate=25".
            const std::string command = std::string("ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i '") + clip.source +
                                        (std::string(clip.source).find('=') == std::string::npos ? "=" : ":") + "size=" + clip.size + ":rate=25' -t " + std::to_string(clip.seconds) +
                                        " -pix_fmt yuv420p '" + path.toStdString() + "'";
            QVERIFY2(std::system(command.c_str()) == 0, command.c_str());
            MediaItem item = videoItem(clip.name, 0, 1 + index % 27, clip.seconds);
            // Set before id() is read for the job keys below, as ids in these tests carry the
            // file's path.
            item.source = MediaSource::file(path.toStdString());
            item.sizeBytes = (index + 1) * 83'000'000LL;
            item.width = QString(clip.size).section('x', 0, 0).toInt();
            item.height = QString(clip.size).section('x', 1, 1).toInt();
            // Four clips to a month, going back from December: index 3 falls on 4 December, index
            // 4 on 5 November, index 8 on 9 October. This gives the grid several sections.
            item.creationDate = *fromUtc(2025, 12 - index / 4, 1 + index);
            // Badges: what the copies carry and what one of them loses.
            if (index == 0) item.risks = {MediaRisk::slomo()};
            if (index == 3) item.risks = {MediaRisk::dolbyVision(5), MediaRisk::cinematic()};
            if (index == 8) item.risks = {MediaRisk::timelapse(), MediaRisk::hdr()};
            if (index == 1) context.jobs.insert_or_assign(item.id(), jobFor(item, JobStatus::completed));
            if (index == 2) context.jobs.insert_or_assign(item.id(), jobFor(item, JobStatus::running, 0.4));
            if (index == 5) context.jobs.insert_or_assign(item.id(), jobFor(item, JobStatus::failed));
            items.push_back(item);
            ++index;
        }
        // One that cannot be read: its tile names it instead.
        MediaItem broken = videoItem("Damaged.mov", 12'000'000, 3);
        broken.source = MediaSource::file(dir.filePath("Damaged.mov").toStdString());
        // The file does exist, so making its thumbnail fails on the content and not on a missing
        // path.
        std::FILE* f = std::fopen(dir.filePath("Damaged.mov").toUtf8().constData(), "w");
        std::fputs("not a movie", f);
        std::fclose(f);
        items.push_back(broken);
        list.setContext(context);
        list.setItems(items);
        QTRY_COMPARE_WITH_TIMEOUT(int(list.rows().size()), int(items.size()), test::workLimitMs);

        // Kept in the temporary folder, so every run starts with an empty cache and has to make
        // its thumbnails.
        auto disk = std::make_shared<ThumbnailDiskCache>((dir.path() + "/cache").toStdString());
        ThumbnailMaker maker(disk);
        // The callback holds the maker by reference, so the maker is declared before the provider,
        // the service and the view, and outlives them.
        auto provider = std::make_shared<ThumbnailProvider>(
            main, [&maker](const MediaSource& s, int side, const std::string& key, std::stop_token stop) {
                return maker.make(s, side, key, stop);
            });
        ThumbnailService thumbnails(provider);

        MediaCollectionModel model(list, true);
        model.setGrouping(BrowserGrouping::months, true);
        MediaCollectionView view;
        view.setDataSource(&model);
        view.setThumbnails(&thumbnails);
        view.setSelection({items[3].id()});
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(shoot(view, *provider, "collection-grid"));
        // Checked after the grid's shot, when loading has ended, so a null picture means failure
        // and not a late answer. The grid's tiles ask for side 160; the list asks for 64.
        QVERIFY(!thumbnails.cached(items[6].source, 160).isNull()); // shorter than a second
        QVERIFY(thumbnails.cached(broken.source, 160).isNull());

        // False prepares the cells for the list, which brings back texts only its columns show,
        // such as the resolution.
        model.setGrouping(BrowserGrouping::all, false);
        view.setStyle(BrowserLayout::list);
        view.setSort(list.sort());
        QVERIFY(shoot(view, *provider, "collection-list"));
    }
};

SHRINKWELL_QTEST_MAIN(CollectionScreenshotTest)
#include "CollectionScreenshotTest.moc"
