/*
 * Runs library scans of a headless model and checks what they report, what they leave in the lists
 * and what passes through the cache file. A test fills h.library.state with videos, photo stubs
 * and progress reports, then starts an audit or opens a saved scan. Results arrive through the
 * main queue, so each test pumps it until the awaited state is there before it checks them. Two
 * tests replace callbacks in scan().steps to record what the scan asks of other parts of the
 * model. The last test uses PhotoLibraryService on a temporary folder in place of the harness's
 * library.
 */
#include "LibraryModelHarness.h"
#include "library/PhotoLibraryService.h"

#include <gtest/gtest.h>

#include <future>

namespace shrinkwell {
namespace {

using namespace std::chrono_literals;
using test::LibraryModelHarness;
using test::photoStub;
using test::pumpUntil;
using test::scanEnded;
using test::videoCandidate;

// The frame rate serves as a mark: each cached probe gets its own, so a test can tell which one
// came back.
ProbeResult probeWithRate(double rate) {
    ProbeResult probe;
    probe.videoCodec = "h264";
    probe.frameRate = rate;
    return probe;
}

TEST(LibraryScan, ForegroundScanReportsEachKindFromZeroAndEndsWithTheListsComplete) {
    LibraryModelHarness h;
    h.library.state->videos = {videoCandidate("V1"), videoCandidate("V2", 3840, 2160)};
    h.library.state->stubs = {photoStub("P1"), photoStub("P2")};
    h.library.state->yearTotals = {{2024, 2}};
    h.library.state->videoReports = {{0, 450}, {200, 450}, {400, 450}};
    h.library.state->photoReports = {{0, 4500}, {2000, 4500}, {4000, 4500}, {0, 0}};
    auto model = h.startOnLibrary();
    // Runs what the start left on the main queue before the listener is connected, so that the
    // first entry in shown belongs to the scan.
    h.main.pump();

    std::vector<std::pair<double, std::string>> shown;
    // Read as the scan ends: the resolution that follows may finish within the same pump.
    std::optional<bool> completeAtEnd;
    auto connection = model->scan().stateChanged.connect([&] {
        shown.emplace_back(model->scan().auditProgress(), model->scan().auditMessage());
        // The condition asks whether the optional is empty, not whether its value is false, so the
        // first answer is kept even when it is false.
        if (scanEnded(*model) && !completeAtEnd) completeAtEnd = model->scan().photoScanComplete();
    });
    std::optional<std::map<int, int>> announcedTotals;
    auto totals = model->photoYearTotalsChanged.connect([&] { announcedTotals = model->photoYearTotals(); });
    model->scan().startAudit(ScanMode::shown);
    // Nothing has been pumped since startAudit(), so the flag and the first message must be set
    // before that call returns.
    EXPECT_TRUE(model->scan().isScanning());
    EXPECT_EQ(shown.front(), (std::pair<double, std::string>{0.0, "Reading the library\u2026"}));
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); }));

    // Progress counts each kind by itself: after 400 of 450 videos, about 0.89, it falls back to 0
    // for the photos and does not run on over both kinds.
    const std::vector<std::pair<double, std::string>> expected = {
        {0.0, "Reading the library\u2026"},   {0.0, "Scanned 0 of 450 videos"},
        {200.0 / 450, "Scanned 200 of 450 videos"}, {400.0 / 450, "Scanned 400 of 450 videos"},
        {0.0, "Scanned 0 of 4500 photos"},    {2000.0 / 4500, "Scanned 2000 of 4500 photos"},
        {4000.0 / 4500, "Scanned 4000 of 4500 photos"},
        {0.0, "Scanned 0 of 0 photos"}, // a total below one shows no progress instead of dividing by zero
    };
    // Eight reports are listed and the end of the scan adds at least one more state. Further
    // changes may follow, so only a lower bound holds.
    ASSERT_GE(shown.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(shown[i].first, expected[i].first);
        EXPECT_EQ(shown[i].second, expected[i].second);
    }
    // The last report, 0 of 0, left the progress at 0, so the full value comes from the end of the
    // scan itself.
    EXPECT_EQ(model->scan().auditProgress(), 1.0);
    // The video list is built when the progress ends, without waiting for the delayed rebuild.
    EXPECT_EQ(model->videoList().videoItems().size(), 2u);
    EXPECT_EQ(model->photoList().photoIndex().photos.size(), 2u);
    EXPECT_TRUE(model->scan().photosScanned());
    EXPECT_EQ(completeAtEnd, false); // two stubs still to resolve
    EXPECT_EQ(model->scan().photoChangeToken(), "token-1");
    EXPECT_EQ(model->photoYearTotals(), (std::map<int, int>{{2024, 2}}));
    // The left side is an optional, so this also fails when the totals were never announced.
    EXPECT_EQ(announcedTotals, model->photoYearTotals());
    EXPECT_TRUE(model->scan().isObservingLibrary());
}

TEST(LibraryScan, BackgroundScanShowsOnlyTheCheckFlagAndASecondRequestIsDropped) {
    LibraryModelHarness h;
    h.library.state->videos = {videoCandidate("V1")};
    h.library.state->videoReports = {{0, 1}};
    auto model = h.startOnLibrary();
    // Both calls come before any pumping, so the second one surely meets a running check.
    model->scan().startAudit(ScanMode::background);
    model->scan().startAudit(ScanMode::shown); // dropped: a check runs
    EXPECT_TRUE(model->scan().isCheckingLibrary());
    EXPECT_FALSE(model->scan().isScanning());
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); }));
    // The library did report 0 of 1 videos, but a background scan must not turn that into a
    // message.
    EXPECT_EQ(model->scan().auditMessage(), "");
    // One scan in all shows that the second request was dropped and not kept for later.
    EXPECT_EQ(h.library.state->videoScans, 1);
    EXPECT_EQ(model->videoList().candidates().size(), 1u);
}

TEST(LibraryScan, CachedProbesReturnOnlyToVideosWhoseFileIsTheOneProbed) {
    LibraryModelHarness h;
    const TimePoint probed(std::chrono::seconds(1'700'000'000));
    ScanCache::Contents contents;
    // Each entry pairs a date with a probe. On a scan that date is compared with the one the
    // library gives for the video of the same identifier.
    contents.probes["same"] = {probed, probeWithRate(30)};
    contents.probes["within-a-second"] = {probed, probeWithRate(25)};
    contents.probes["edited-later"] = {probed, probeWithRate(60)};
    contents.probes["no-dates"] = {std::nullopt, probeWithRate(24)};
    contents.probes["date-now-known"] = {std::nullopt, probeWithRate(50)};
    std::filesystem::create_directories(h.cachePath().parent_path());
    // save() returns a value only when it failed.
    ASSERT_FALSE(ScanCache{h.cachePath()}.save(contents).has_value());
    // A difference of 900 ms still counts as the same file, 2 s does not. Two missing dates agree
    // with each other, but a missing date in the cache does not match a video that now has one.
    h.library.state->videos = {videoCandidate("same", 1920, 1080, probed),
                               videoCandidate("within-a-second", 1920, 1080, probed + 900ms),
                               videoCandidate("edited-later", 1920, 1080, probed + 2s),
                               videoCandidate("no-dates", 1920, 1080, std::nullopt),
                               videoCandidate("date-now-known", 1920, 1080, probed)};
    auto options = h.libraryOptions();
    auto model = h.startOnLibrary(std::move(options));
    h.settings.setDeepAudit(false);
    model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); }));
    std::map<std::string, double> rates;
    for (const auto& candidate : model->videoList().candidates())
        if (candidate.probe) rates[candidate.id] = candidate.probe->frameRate;
    // Comparing the whole map also proves that "edited-later" and "date-now-known" came back
    // without a probe.
    EXPECT_EQ(rates, (std::map<std::string, double>{{"same", 30}, {"within-a-second", 25}, {"no-dates", 24}}));
}

TEST(LibraryScan, TheEndOfAScanHandsOnOnlyPhotosStillUnknownAndALibraryChangeThatArrivedMeanwhile) {
    LibraryModelHarness h;
    h.settings.setDeepAudit(false);
    h.library.state->stubs = {photoStub("known"), photoStub("new")};
    auto model = h.startOnLibrary();
    // pending() makes a candidate that still waits for its details; clearing isPending is what
    // marks it as resolved. The scan must find it in the list and keep it off the photos handed
    // on.
    PhotoCandidate known = PhotoCandidate::pending(photoStub("known"));
    known.isPending.reset(); // resolved by an earlier scan
    model->photoList().setPhotoIndex(PhotoIndex({known}));

    std::vector<std::string> steps;
    std::vector<std::string> handedOn;
    bool changeQueued = true;
    // The replaced steps only record their calls. Nothing resolves "new", therefore, and the photo
    // scan stays incomplete after the first round.
    model->scan().steps.cancelPhotoResolution = [&] { steps.push_back("cancel resolution"); };
    model->scan().steps.enqueuePhotoResolution = [&](std::vector<PhotoStub> stubs) {
        steps.push_back("resolve");
        for (const auto& stub : stubs) handedOn.push_back(stub.id);
    };
    model->scan().steps.refreshProcessed = [&] { steps.push_back("processed"); };
    model->scan().steps.libraryRefreshQueued = [&] { return changeQueued; };
    model->scan().steps.refreshFromLibrary = [&] { steps.push_back("refresh"); };
    model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); }));
    // The order matters: the earlier resolution is cancelled before new stubs are handed on, and
    // the queued library change is followed last, when the scan's own results are in place.
    EXPECT_EQ(steps, (std::vector<std::string>{"cancel resolution", "processed", "resolve", "refresh"}));
    EXPECT_EQ(handedOn, (std::vector<std::string>{"new"}));
    EXPECT_FALSE(model->scan().photoScanComplete());

    // Once every photo is known, the next scan is complete and hands nothing on.
    PhotoCandidate resolved = PhotoCandidate::pending(photoStub("new"));
    resolved.isPending.reset();
    // Puts in the list what a real resolution would have left there, since the recording step
    // resolved nothing.
    model->photoList().setPhotoIndex(PhotoIndex({known, resolved}));
    // The recorder only appends, so an identifier left from the first scan would look as if the
    // second had handed it on.
    handedOn.clear();
    changeQueued = false;
    model->scan().startAudit(ScanMode::background);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); }));
    EXPECT_TRUE(handedOn.empty());
    EXPECT_TRUE(model->scan().photoScanComplete());
}

TEST(LibraryScan, TheCacheIsSavedFiveSecondsAfterTheLastRequestWithEverythingTheNextStartNeeds) {
    LibraryModelHarness h;
    h.settings.setDeepAudit(false);
    VideoCandidate probed = videoCandidate("V1");
    h.library.state->videos = {probed};
    h.library.state->stubs = {photoStub("P1")};
    h.library.state->yearTotals = {{2023, 1}};
    // The photo's details are still being read when the cache is saved.
    std::promise<void> release;
    auto access = h.library.access();
    // Holds the resolution back so that P1 is still pending at the time of the save. share() makes
    // the future copyable, which lets the callback that holds it be copied too.
    access.resolvePhotos = [read = release.get_future().share()](const std::vector<PhotoStub>& stubs) {
        read.wait_for(60s); // released at the end; a minute at most
        return std::vector<std::optional<PhotoCandidate>>(stubs.size());
    };
    auto model = std::make_unique<AppModel>(h.main, access, h.libraryOptions());
    // Declared after the model and so destroyed before it: the reader is released before the model
    // is torn down, also when an ASSERT leaves the test early. Otherwise the end of the test could
    // wait out the full minute.
    struct Release {
        std::promise<void>& promise;
        ~Release() { promise.set_value(); }
    } releaseAtEnd{release};
    model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); })); // the scan's end asks for a save

    // The clock moves only by advance(). Counted from the end of the scan, requests come at 0 s, 2
    // s and 4 s; with a delay of five seconds the save is due at 9 s.
    h.main.advance(2s);
    model->scan().scheduleSave();
    h.main.advance(2s);
    model->scan().scheduleSave();
    h.main.advance(ScanController::saveDelay - 1ms);
    h.main.pump();
    // At 8.999 s the times of the first two requests, 5 s and 7 s, have passed without a file, so
    // each new request replaces the one before.
    EXPECT_FALSE(std::filesystem::exists(h.cachePath()));
    h.main.advance(1ms);
    // The last millisecond makes the save due, but it still has to be carried out, so the file is
    // read only once the status shows a scan time.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return model->cacheStatus().scannedAt.has_value(); }));

    auto saved = h.savedCache();
    ASSERT_TRUE(saved && saved->lastScan);
    const auto& snapshot = *saved->lastScan;
    EXPECT_EQ(snapshot.candidates.size(), 1u);
    // The photo still waiting for its details is left out of the file, and so is its completeness.
    ASSERT_TRUE(snapshot.photos.has_value());
    EXPECT_TRUE(snapshot.photos->empty());
    EXPECT_EQ(snapshot.photoScanComplete, false);
    // The token is stored as bytes, here the characters of the "token-1" that the library gave.
    EXPECT_EQ(snapshot.photoChangeToken, (std::vector<std::uint8_t>{'t', 'o', 'k', 'e', 'n', '-', '1'}));
    EXPECT_EQ(snapshot.photoStubVersion, ScanController::currentVersion);
    EXPECT_EQ(snapshot.videoRuleVersion, ScanController::currentVersion);
    EXPECT_EQ(snapshot.photoYearTotals, (std::map<int, int>{{2023, 1}}));
    EXPECT_EQ(snapshot.minLongestSide, h.settings.minLongestSide());
    EXPECT_EQ(model->cacheStatus().candidateCount, 1);
}

// Builds a saved scan for the cases below. With versions at 0 both version fields stay unset,
// while the token is there in every case, so what differs is whether its kind is known and
// current.
ScanCache::Snapshot savedScan(std::vector<VideoCandidate> videos, std::optional<std::vector<PhotoCandidate>> photos,
                              std::optional<bool> complete, int versions = ScanController::currentVersion) {
    ScanCache::Snapshot snapshot;
    snapshot.scannedAt = TimePoint(std::chrono::seconds(1'700'000'000));
    snapshot.candidates = std::move(videos);
    snapshot.photos = std::move(photos);
    snapshot.photoScanComplete = complete;
    snapshot.photoChangeToken = std::vector<std::uint8_t>{'o', 'l', 'd'};
    if (versions > 0) snapshot.photoStubVersion = snapshot.videoRuleVersion = versions;
    return snapshot;
}

PhotoCandidate resolvedPhoto(std::string id) {
    PhotoCandidate photo = PhotoCandidate::pending(photoStub(std::move(id)));
    photo.isPending.reset();
    photo.sizeBytes = 3'000'000;
    return photo;
}

TEST(LibraryScan, OpeningTheCachedScanShowsItAndFollowsTheLibraryAsItsStateAllows) {
    struct Case {
        const char* name;
        ScanCache::Snapshot snapshot;
        // What must hold when the opening ends: whether a library is shown, whether a background
        // scan has begun, and whether the changes since the saved token are asked for.
        bool opened;
        bool backgroundScan;
        bool followsChanges;
    };
    // The first two cases differ only in the completeness flag: an empty scan marked complete is
    // not opened, an empty one marked incomplete is opened and scanned again. Changes are followed
    // only when the photo scan is complete and its token is of the current version; videos saved
    // without a photo scan lead to neither step.
    const std::vector<Case> cases = {
        {"nothing in it", savedScan({}, std::vector<PhotoCandidate>{}, true), false, false, false},
        {"only unresolved photos", savedScan({}, std::vector<PhotoCandidate>{}, false), true, true, false},
        {"videos without a photo scan", savedScan({test::videoCandidate("V1")}, std::nullopt, std::nullopt), true,
         false, false},
        {"token of no kind", savedScan({}, std::vector{resolvedPhoto("P1")}, true, 0), true, true, false},
        // Stubs that count only the file shown of an edited asset.
        {"token of the kind before every file was counted",
         savedScan({test::videoCandidate("V1")}, std::vector{resolvedPhoto("P1")}, true, 2), true, true, false},
        {"current token, complete", savedScan({test::videoCandidate("V1")}, std::vector{resolvedPhoto("P1")}, true),
         true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryModelHarness h;
        h.settings.setDeepAudit(false);
        ScanCache::Contents contents;
        contents.lastScan = c.snapshot;
        std::filesystem::create_directories(h.cachePath().parent_path());
        ASSERT_FALSE(ScanCache{h.cachePath()}.save(contents).has_value());
        auto model = h.startOnLibrary();
        int refreshes = 0;
        // Counts the request and does nothing else, so no refresh can change the lists under test.
        model->scan().steps.refreshFromLibrary = [&] { ++refreshes; };

        // What the model shows the moment the opening ends, before a background scan replaces it.
        struct Shown {
            bool hasLibrary, checking, token;
            std::size_t videos, photos;
        };
        std::optional<Shown> shown;
        auto connection = model->scan().stateChanged.connect([&] {
            // Changes during the opening are passed over, the first one after it is recorded, and
            // later ones, such as those of a background scan, no longer count.
            if (shown || model->scan().isOpeningCache()) return;
            shown = Shown{model->scan().hasLibrary(), model->scan().isCheckingLibrary(),
                          model->scan().photoChangeToken().has_value(), model->videoList().videoItems().size(),
                          model->photoList().photoIndex().photos.size()};
        });
        model->scan().openCachedScanIfAvailable();
        EXPECT_TRUE(model->scan().isOpeningCache());
        ASSERT_TRUE(pumpUntil(h.main, [&] { return shown.has_value(); }));
        EXPECT_EQ(shown->hasLibrary, c.opened);
        EXPECT_EQ(shown->checking, c.backgroundScan);
        EXPECT_EQ(refreshes, c.followsChanges ? 1 : 0);
        if (!c.opened) continue;
        EXPECT_EQ(shown->videos, c.snapshot.candidates.size());
        EXPECT_EQ(shown->photos, c.snapshot.photos ? c.snapshot.photos->size() : 0u);
        // An unset version compares unequal to the current one, so the case saved with 0 expects
        // no token, just like the one saved with 2.
        EXPECT_EQ(shown->token, c.snapshot.photoStubVersion == ScanController::currentVersion);
        EXPECT_TRUE(model->scan().isObservingLibrary());
        // Opening again once a library is shown does nothing.
        model->scan().openCachedScanIfAvailable();
        EXPECT_FALSE(model->scan().isOpeningCache());
        // Lets a background scan finish before this round's model is destroyed. The result is not
        // checked, since not every case starts one.
        pumpUntil(h.main, [&] { return !model->scan().isCheckingLibrary(); });
    }
}

TEST(LibraryScan, ClearingTheCacheKeepsTheListsAndEmptiesTheStatus) {
    LibraryModelHarness h;
    h.settings.setDeepAudit(false);
    h.library.state->videos = {videoCandidate("V1")};
    auto model = h.startOnLibrary();
    model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return scanEnded(*model); }));
    // Saves without the delay of scheduleSave(): the clock is not advanced here, pumping alone is
    // enough.
    model->scan().saveScan();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return model->cacheStatus().candidateCount == 1; }));

    // Clearing ends later than the call, so the test waits until the status equals a newly made
    // one before it looks for the file.
    model->scan().clearCache();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return model->cacheStatus() == AppModel::CacheStatus{}; }));
    EXPECT_FALSE(std::filesystem::exists(h.cachePath()));
    EXPECT_EQ(model->videoList().videoItems().size(), 1u);
    EXPECT_TRUE(model->scan().hasLibrary());
}

TEST(LibraryScan, TheProgramsStartScansTheSharedPhotoLibrary) {
    test::TempDir folder;
    // Set before launch(), which is given no folders, so that the program's settings, data and
    // cache stay inside the temporary folder.
    test::ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").string());
    test::ScopedEnv data("XDG_DATA_HOME", (folder / "data").string());
    test::ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").string());
    test::ScopedEnv storage("SHRINKWELL_STORAGE", (folder / "storage").string());
    ASSERT_EQ(PhotoLibraryService::createLibrary(folder / "Library").status,
              PhotoLibraryService::AuthorizationStatus::authorized);
    // The shared library belongs to the whole process and would reach later tests. Declared before
    // the model, this is destroyed after it, so the library is not taken away while the model
    // still exists.
    struct Unshare {
        ~Unshare() { PhotoLibraryService::setSharedLibrary(nullptr); }
    } unshare;
    ManualMainQueue main;
    auto model = AppModel::launch(main);
    EXPECT_EQ(model->storageDirectory(), folder / "storage");
    EXPECT_TRUE(model->isAuthorized());
    model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(pumpUntil(main, [&] { return scanEnded(*model); }));
    // The token comes from the service and its content is not known beforehand, so only its
    // presence is checked.
    EXPECT_TRUE(model->scan().photoChangeToken().has_value());
    EXPECT_TRUE(model->scan().isObservingLibrary());
}

} // namespace
} // namespace shrinkwell
