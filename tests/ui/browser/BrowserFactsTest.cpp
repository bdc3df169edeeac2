// The browser's rules without widgets: names, place keys, sort titles, tile steps.
#include "ScreenTestSupport.h"
#include "appmodel/browser/BrowserFacts.h"
#include "model/media/Format.h"
#include "ui/support/QtTestMain.h"

#include <QtTest>

using namespace shrinkwell;
using namespace shrinkwell::BrowserFacts;

class BrowserFactsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleAndSubtitleNameWhatTheWindowTitleDoesNot() {
        Filters photos{.kind = MediaKind::photo, .photoShow = PhotoShowFilter::compressible, .photoYear = 2021};
        QCOMPARE(title(photos), std::string("Photos"));
        // The title says only "Photos", so the subtitle adds the filter and the year after the
        // count. With the last argument false it is empty, count included.
        QCOMPARE(subtitle(photos, 1234, true), Format::photos(1234) + " · Can Be Compressed · 2021");
        QCOMPARE(subtitle(photos, 1234, false), std::string());

        // The filter is already in the title, so the subtitle keeps only the count.
        Filters live{.kind = MediaKind::photo, .photoShow = PhotoShowFilter::live};
        QCOMPARE(title(live), std::string("Live Photos"));
        QCOMPARE(subtitle(live, 1, true), std::string("1 photo"));

        // Year 0 means photos without a date; it is a filter of its own, unlike a year left unset.
        Filters pairs{.kind = MediaKind::photo, .photoShow = PhotoShowFilter::rawPairs, .photoYear = 0};
        QCOMPARE(title(pairs), std::string("RAW"));
        QCOMPARE(subtitle(pairs, 2, true), std::string("2 photos · RAW + JPEG · No Date"));

        Filters videos{.kind = MediaKind::video, .resolution = ResolutionFilter::aboveFullHD};
        QCOMPARE(title(videos), std::string("Videos"));
        QCOMPARE(subtitle(videos, 3, true), std::string("3 videos · 4K and higher"));
        // A video type replaces the general title, which the resolution filter did not; an album
        // then takes precedence over the type.
        videos.videoType = VideoTypeFilter::slomo;
        QCOMPARE(title(videos), std::string("Slo-mo"));

        // An album names either screen.
        videos.albumID = "A1";
        videos.albumTitle = "Trips";
        QCOMPARE(title(videos), std::string("Trips"));
    }

    void placeKeysKeepEachFilterCombinationApart() {
        // The parts are kind, album, show filter, and year or video type. An unset part stays
        // empty between its bars, so values cannot slide into each other's place, and year 0 is
        // written as "0" to differ from no year.
        QCOMPARE(placeKey({.kind = MediaKind::photo, .photoShow = PhotoShowFilter::compressible}),
                 std::string("photo||compressible|"));
        QCOMPARE(placeKey({.kind = MediaKind::video, .videoType = VideoTypeFilter::slomo}), std::string("video||all|slomo"));
        QCOMPARE(placeKey({.kind = MediaKind::photo, .albumID = "A1", .photoShow = PhotoShowFilter::all, .photoYear = 0}),
                 std::string("photo|A1|all|0"));
    }

    void groupingShowsAllUnlessSortedByDate() {
        QCOMPARE(shownGrouping(BrowserGrouping::months, {MediaSortKey::date, true}), BrowserGrouping::months);
        QCOMPARE(shownGrouping(BrowserGrouping::years, {MediaSortKey::name, true}), BrowserGrouping::all);
    }

    void sortTitleIsSortForOrdersOutsideTheTable() {
        QCOMPARE(sortTitle({MediaSortKey::date, false}), std::string("Newest First"));
        QCOMPARE(sortTitle({MediaSortKey::savings, false}), std::string("Biggest Savings First"));
        // Key and direction must both match: size descending has a title of its own in the sort
        // menu, size ascending has none.
        QCOMPARE(sortTitle({MediaSortKey::size, true}), std::string("Sort")); // from a column header
        QCOMPARE(sortTitle({MediaSortKey::codec, true}), std::string("Sort"));
    }

    void tileZoomStepsToTheNeighbour() {
        struct Case {
            double size, out, in;
            bool canOut, canIn;
        };
        // The steps seen here are 92, 112, 132, 164, 204 and 256. 140 lies between two and goes to
        // either neighbour. 132.3 counts as being on 132, so zooming out gives 112. Sizes beyond
        // the ends, 91 and 300, come back to the nearest end in both directions.
        const Case cases[] = {
            {140, 132, 164, true, true}, {92, 92, 112, false, true},  {256, 204, 256, true, false},
            {91, 92, 92, false, true},   {300, 256, 256, true, false}, {132.3, 112, 164, true, true},
        };
        for (const Case& c : cases) {
            QCOMPARE(zoomedOut(c.size), c.out);
            QCOMPARE(zoomedIn(c.size), c.in);
            QCOMPARE(canZoomOut(c.size), c.canOut);
            QCOMPARE(canZoomIn(c.size), c.canIn);
        }
    }

    void onlyFileIdsNameLocalPaths() {
        // The "file:" prefix is cut off and the rest is taken as it stands, space included; the
        // photo id is dropped. The result is a set, so the order of the ids does not matter.
        QCOMPARE(localPaths({"file:/a b.mov", "photos:X/L0/001", "file:/c.mp4"}),
                 (std::set<std::string>{"/a b.mov", "/c.mp4"}));
    }
};

SHRINKWELL_QTEST_MAIN(BrowserFactsTest)
#include "BrowserFactsTest.moc"
