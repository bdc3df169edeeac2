/*
 * Checks what the app model sets up when it starts: its stores, the queue's lock, access, tools,
 * the clean-up of leftovers, the cached scan and quiet mode. Most tests prepare a ModelHarness,
 * start a model on it and, where work goes on in the background, pump the main queue until the
 * result shows. Settings, environment variables and files have to be in place before the start
 * that is meant to find them. Two models on one storage folder share its lock, and only the holder
 * may write or clean.
 */
#include "AppModelTestSupport.h"
#include "PumpMainQueue.h"
#include "runtime/AllowedCpus.h"
#include "runtime/MadePaths.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Uuid.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::ModelHarness;
using test::ScopedEnv;

TEST(AppModelStartup, CreatesEveryStoreInTheStorageFolderAndOwnsTheQueue) {
    ModelHarness h;
    auto model = h.start();
    auto storage = h.folder / "storage";
    EXPECT_EQ(model->storageDirectory(), storage);
    EXPECT_TRUE(model->queue().ownsQueue());
    EXPECT_FALSE(model->queue().isReadOnly());
    // The limit is four or the number of CPUs this process may use, whichever is smaller: 2
    // allowed CPUs give 2, 16 give 4.
    EXPECT_EQ(model->queue().photoConcurrency, std::min(4, AllowedCpus::ofThisProcess().count()));
    EXPECT_EQ(model->localLibrary().path(), storage / "local-files.json");
    EXPECT_EQ(model->estimates().path(), storage / "estimates.json");
    EXPECT_EQ(model->photoEstimates().path(), storage / "photo-estimates.json");
    EXPECT_TRUE(model->isAuthorized());
    EXPECT_TRUE(model->toolchain().has_value());
    EXPECT_FALSE(model->toolchainError().has_value());
    EXPECT_FALSE(model->launchAlbumTitle().has_value());
    // Nothing is scanned or started at launch.
    EXPECT_FALSE(model->queue().isActive());
    EXPECT_TRUE(model->videoList().videoItems().empty());
}

// The output root inside the folder the user adds: its copies and archived originals (which carry
// no copy marker) must not be listed, or they would be queued again. The rule follows the setting.
TEST(AppModelStartup, LocalFilesLeaveTheOutputFoldersOut) {
    ModelHarness h;
    const auto videos = h.folder / "Videos";
    h.settings.setOutputRootPath((videos / "Pressbloom").string());
    // Four of the six files lie below the output root, report.mov directly in it.
    // "Elsewhere/Compressed" only shares a folder name with the output, so it must still be
    // listed: the path decides, not the name.
    for (const char* file : {"clip.mov", "Pressbloom/report.mov", "Pressbloom/Originals/IMG_1.MOV",
                             "Pressbloom/Compressed/IMG_1.MOV", "Pressbloom/Temp/part.mov", "Elsewhere/Compressed/IMG_2.MOV"}) {
        std::filesystem::create_directories((videos / file).parent_path());
        test::writeFile(videos / file, "not really a movie");
    }
    auto model = h.start();
    auto listed = [&] {
        std::set<std::string> paths;
        for (const auto& file : model->localLibrary().files()) paths.insert(std::filesystem::path(file.path).lexically_relative(videos).string());
        return paths;
    };
    model->localLibrary().add({videos});
    // Adding a folder returns before its files are listed, so the result has to be waited for.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return !model->localLibrary().files().empty(); }));
    EXPECT_EQ(listed(), (std::set<std::string>{"clip.mov", "Elsewhere/Compressed/IMG_2.MOV"}));

    // The output root moves to "Elsewhere", and the pump lets the model take up the change. The
    // entry listed under the old root is removed by hand, so that only the second add decides
    // whether it comes back.
    h.settings.setOutputRootPath((videos / "Elsewhere").string());
    h.main.pump();
    model->localLibrary().remove({(videos / "Elsewhere/Compressed/IMG_2.MOV").string()});
    model->localLibrary().add({videos});
    // Only two files were listed before, so a count above two proves that files below the former
    // output root are now accepted.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return listed().size() > 2; }));
    EXPECT_FALSE(listed().contains("Elsewhere/Compressed/IMG_2.MOV"));
}

// The record of made paths a run keeps in its storage folder, as a run that was then killed wrote it.
MadePaths::Use killedRunNotingIn(const std::filesystem::path& storage, const AppSettings& settings) {
    // Paths handed out while the returned Use is alive are noted in the record under this run's
    // name. Callers keep it in an inner scope whose end stands for the kill, before they start a
    // model.
    return MadePaths::Use(std::make_shared<MadePaths>(MadePaths::fileIn(storage), std::vector{settings.outputRoot()}, "killed-run"));
}

// After a kill and a cleared queue no job names the settings' folders: what the kill noted and made
// there goes all the same; the finished copies, and the user's files named like ours, stay.
TEST(AppModelStartup, WhatAKillLeftInTheSettingsFoldersGoesWithAnEmptyQueue) {
    ModelHarness h;
    const auto compressed = h.settings.compressedDirectory();
    std::vector<std::filesystem::path> leftovers;
    {
        const auto killedRun = killedRunNotingIn(h.folder / "storage", h.settings);
        const Workspace workspace(h.settings.outputRoot());
        // The four paths cover a movie's temporary file, one beside a nested original, a file
        // inside a scratch folder and a workspace file. They are noted when they are handed out,
        // which is why their contents can be written after the scope has closed.
        leftovers = {TemporaryFiles::beside(compressed / "Clip__Pressbloom.mov", TemporaryFiles::Kind::movie),
                     TemporaryFiles::beside(h.settings.originalsDirectory() / "2024/06/IMG_1.HEIC"),
                     workspace.makeScratch("camera") / "IMG_1.MOV", workspace.temporaryFile("Preview", "mov")};
    }
    for (const auto& file : leftovers) test::writeFile(file, "left by a kill");
    // These names have the form of a partial copy, a finished copy and a scratch folder, but no
    // run noted them. They survive only if the clean-up goes by the record and not by the look of
    // a name.
    const std::vector<std::filesystem::path> users = {compressed / "IMG_1__Pressbloom.1A2B3C4D.partial.heic",
                                                      compressed / "IMG_2__Pressbloom.heic",
                                                      h.settings.temporaryDirectory() / ("camera-" + makeUuid()) / "IMG_1.MOV"};
    for (const auto& file : users) test::writeFile(file, "the user's");
    auto options = h.options();
    // The leftovers were made a moment ago; an age of zero keeps them from being passed over as
    // too recent.
    options.queue.leftoverAge = Seconds(0);
    auto model = h.start(std::move(options));
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return model->queue().leftoversSwept(); }));
    for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const auto& file : users) EXPECT_EQ(test::readFile(file), "the user's") << file;
}

TEST(AppModelStartup, AccessIsReadAtStartAndTheAnswerToTheRequestIsAnnouncedOnce) {
    using Status = AppModel::AuthorizationStatus;
    ModelHarness h;
    PhotoLibraryAccess closed;
    closed.isAuthorized = [] { return false; };
    // The model is built directly here because the test supplies its own access. A false answer at
    // the start reads as notDetermined, since nobody has been asked yet.
    auto model = std::make_unique<AppModel>(h.main, closed, h.options());
    EXPECT_EQ(model->authorization(), Status::notDetermined);

    int announced = 0;
    auto connection = model->authorizationChanged.connect([&] { ++announced; });
    model->setAuthorization(Status::authorized);
    // Setting the status it already has sends no signal, so the count stays at 1. The later move
    // to limited is a real change and raises it to 2, although it takes access away.
    model->setAuthorization(Status::authorized);
    EXPECT_TRUE(model->isAuthorized());
    EXPECT_EQ(announced, 1);
    // Limited access does not count as access.
    model->setAuthorization(Status::limited);
    EXPECT_FALSE(model->isAuthorized());
    EXPECT_EQ(announced, 2);
}

// The views keep their own keys in the settings' store.
TEST(AppModelStartup, TheModelHandsOutTheSettingsStore) {
    ModelHarness h;
    auto model = h.start();
    model->settings().store().setString("browser.grouping", "month");
    // Comparing addresses proves that this is the very same store and not a copy with equal
    // values.
    EXPECT_EQ(&model->settings().store(), &h.defaults);
    EXPECT_EQ(h.defaults.string("browser.grouping"), "month");
}

TEST(AppModelStartup, SecondModelOnTheSameStorageGetsTheLockRefusal) {
    ModelHarness h;
    auto first = h.start();
    // The first model is still alive and holds the lock. The second start succeeds all the same,
    // but its queue is read-only and carries a reason that can be shown.
    auto second = h.start();
    EXPECT_TRUE(first->queue().ownsQueue());
    EXPECT_FALSE(second->queue().ownsQueue());
    EXPECT_TRUE(second->queue().isReadOnly());
    ASSERT_TRUE(second->queue().readOnlyReason().has_value());
    EXPECT_NE(second->queue().readOnlyReason()->find("Another Pressbloom is running with this storage folder"),
              std::string::npos)
        << *second->queue().readOnlyReason();
}

TEST(AppModelStartup, MissingToolsSetTheErrorAndALaterDiscoveryClearsIt) {
    ModelHarness h;
    bool toolsPresent = false;
    auto options = h.options();
    // The flag is captured by reference, so changing it later alters what the same discovery
    // function answers when checkToolchain calls it again. The exception does not leave start: the
    // model keeps its text as toolchainError, with the missing names joined by a comma.
    options.discoverTools = [&] {
        if (!toolsPresent) throw ToolError::missing({"ffmpeg", "exiftool"});
        return Toolchain{};
    };
    auto model = h.start(std::move(options));
    EXPECT_FALSE(model->toolchain().has_value());
    ASSERT_TRUE(model->toolchainError().has_value());
    EXPECT_NE(model->toolchainError()->find("ffmpeg, exiftool"), std::string::npos) << *model->toolchainError();

    toolsPresent = true;
    model->checkToolchain();
    EXPECT_TRUE(model->toolchain().has_value());
    EXPECT_FALSE(model->toolchainError().has_value());
}

// Queues a job whose error text names `kept`, so the clean-up at start must leave it.
void queueJobNaming(const std::filesystem::path& storage, const std::filesystem::path& kept) {
    EncodeJob job;
    job.id = "0F8A1C2E-3B4D-4E5F-8A6B-7C8D9E0F1A2B";
    job.addedAt = TimePoint(std::chrono::seconds(1'800'000'000));
    job.source = MediaSource::file("/videos/a.mov");
    job.run.status = JobStatus::failed;
    // The path stands in the middle of a sentence, so the clean-up has to find it within the text
    // and cannot rely on a field that holds nothing else.
    job.run.error = "The copy stays at " + kept.string() + " for inspection.";
    // The queue is saved before any model has run, so the storage folder may not exist yet.
    std::filesystem::create_directories(storage);
    QueueStore{storage / "queue.json"}.save({job});
}

TEST(AppModelStartup, DefaultStartRestoresTheAlbumTitleAndCleansTempKeepingWhatJobsName) {
    ModelHarness h;
    ScopedEnv data("XDG_DATA_HOME", (h.folder / "data").string());
    h.defaults.setString("photoAlbum", "Holidays");
    Workspace workspace(h.settings.outputRoot());
    std::filesystem::path kept, stale;
    {
        // The record must lie in the folder that the default start will choose, "Shrinkwell" below
        // XDG_DATA_HOME, or the model would not find these notes.
        const auto killedRun = killedRunNotingIn(h.folder / "data/Shrinkwell", h.settings);
        kept = workspace.makeScratch("Pressbloom-Work");
        // Both scratch folders have the same prefix and are noted by the same run. The only
        // difference is that the failed job's error names `kept`, so that alone decides which one
        // stays.
        stale = workspace.makeScratch("Pressbloom-Work");
    }
    queueJobNaming(h.folder / "data/Shrinkwell", kept);

    // Passing false leaves the storage folder unset, so the model uses the default one and also
    // restores the album title.
    auto options = h.options(false);
    options.queue.leftoverAge = Seconds(0);
    auto model = h.start(std::move(options));
    EXPECT_EQ(model->storageDirectory(), h.folder / "data/Shrinkwell");
    EXPECT_EQ(model->launchAlbumTitle(), "Holidays");
    ASSERT_EQ(model->queue().jobs().size(), 1u);
    // Cleaned on a worker once the window is up.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return model->queue().leftoversSwept(); }));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(stale));
}

// The counterpart to the default start: the same title is stored, but a model given its own
// storage folder ignores it.
TEST(AppModelStartup, StartWithAStorageFolderDoesNotRestoreTheAlbum) {
    ModelHarness h;
    h.defaults.setString("photoAlbum", "Holidays");
    auto model = h.start();
    EXPECT_FALSE(model->launchAlbumTitle().has_value());
}

TEST(AppModelStartup, ASecondProcessWithoutTheLockCleansNothing) {
    ModelHarness h;
    ScopedEnv data("XDG_DATA_HOME", (h.folder / "data").string());
    auto first = h.start(h.options(false));
    // The first model's sweep must be over before the stale folder is made; otherwise it could
    // remove the folder itself and spoil the check on the second model.
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return first->queue().leftoversSwept(); }));
    std::filesystem::path stale;
    {
        const auto killedRun = killedRunNotingIn(h.folder / "data/Shrinkwell", h.settings);
        stale = Workspace(h.settings.outputRoot()).makeScratch("Pressbloom-Work");
    }
    auto options = h.options(false);
    // With the folder noted by a dead run and the age at zero, nothing but the missing lock can
    // keep it from being removed.
    options.queue.leftoverAge = Seconds(0);
    auto second = h.start(std::move(options));
    EXPECT_FALSE(second->queue().ownsQueue());
    // There is no event to wait for when nothing should happen, so a fixed number of turns gives a
    // wrongly started sweep time to show itself.
    for (int turn = 0; turn < 100; ++turn) h.main.pump();
    EXPECT_FALSE(second->queue().leftoversSwept());
    EXPECT_TRUE(std::filesystem::exists(stale));
}

TEST(AppModelStartup, LaunchTakesTheStorageOverrideAndTreatsAnEmptyOneAsUnset) {
    test::TempDir folder;
    ScopedEnv data("XDG_DATA_HOME", (folder / "data").string());
    ScopedEnv empty("SHRINKWELL_STORAGE", "");
    EXPECT_FALSE(AppModel::storageOverride().has_value());
    EXPECT_EQ(AppModel::defaultStorageDirectory(), folder / "data/Shrinkwell");
    // This second value overlays the empty one set above. The two are undone in reverse order when
    // the test ends.
    ScopedEnv set("SHRINKWELL_STORAGE", (folder / "elsewhere").string());
    EXPECT_EQ(AppModel::storageOverride(), folder / "elsewhere");
}

// A relative override is resolved against the folder the program started in, so a file manager or
// a child process with another working folder still finds the same storage.
TEST(AppModelStartup, ARelativeStorageOverrideBecomesAbsolute) {
    test::TempDir folder;
    // The working folder belongs to the whole process, so it is put back even when an assertion
    // fails. Being declared after `folder`, this object is destroyed first, and the process has
    // left the temporary folder before that goes away.
    struct WorkingFolder {
        std::filesystem::path before = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } restore;
    std::filesystem::current_path(folder.path());
    // The path is read back because the system may report the folder differently from how it was
    // given, for example with symbolic links resolved.
    const auto here = std::filesystem::current_path();
    // The second case also shows that dots are folded away: "./a/../b" becomes "b" below the
    // starting folder, although no folder "a" exists.
    for (auto [given, expected] : {std::pair{"dev/storage", here / "dev/storage"}, std::pair{"./a/../b", here / "b"}}) {
        SCOPED_TRACE(given);
        ScopedEnv set("SHRINKWELL_STORAGE", given);
        EXPECT_EQ(AppModel::storageOverride(), expected);
    }
}

TEST(AppModelStartup, CacheStatusIsPublishedOnceTheScanCacheIsRead) {
    ModelHarness h;
    auto storage = h.folder / "storage";
    std::filesystem::create_directories(storage);
    ScanCache::Contents contents;
    ScanCache::Snapshot snapshot;
    snapshot.scannedAt = TimePoint(std::chrono::seconds(1'700'000'000));
    snapshot.candidates.resize(2);
    snapshot.candidates[0].id = "A/L0/001";
    snapshot.candidates[1].id = "B/L0/001";
    contents.lastScan = snapshot;
    contents.probes["A/L0/001"] = {};
    // save returns an error if there is one, so an empty result means that the file was written.
    ASSERT_FALSE(ScanCache{storage / "scan-cache.json"}.save(contents).has_value());

    auto model = h.start();
    // The cache is read in the background and announced through the main queue. Right after the
    // start the status is therefore still the default, and connecting now misses nothing.
    EXPECT_EQ(model->cacheStatus(), AppModel::CacheStatus{});
    int announced = 0;
    auto connection = model->cacheStatusChanged.connect([&] { ++announced; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return announced == 1; }));
    // The status holds the time of the last scan, its 2 candidates and the 1 stored probe.
    EXPECT_EQ(model->cacheStatus(), (AppModel::CacheStatus{snapshot.scannedAt, 2, 1}));
}

// Quiet mode keeps a fan below a limit: it is available only where a fan speed can be read, not
// where the machine reports a temperature alone.
TEST(AppModelStartup, QuietModeNeedsAFanAndFollowsTheSettingWithOne) {
    struct Case { const char* machine; std::vector<const char*> inputs; bool hasFan; };
    for (const auto& c : {Case{"no sensors", {}, false}, Case{"a temperature only", {"temp1_input"}, false},
                          Case{"a fan", {"fan1_input", "temp1_input"}, true}}) {
        SCOPED_TRACE(c.machine);
        ModelHarness h;
        h.settings.setQuietMode(true);
        h.settings.setQuietFanLimit(2500);
        // The sensor files are laid out below the test's own folder as the kernel does below /sys.
        // In the first case no file is written, so there is no hwmon folder at all.
        for (const char* input : c.inputs) test::writeFile(h.folder / "sys/class/hwmon/hwmon0" / input, "2000\n");
        auto options = h.options();
        auto sysRoot = h.folder / "sys";
        options.openSensors = [sysRoot] { return std::shared_ptr<SystemSensors>(SystemSensors::open(sysRoot)); };
        auto model = h.start(std::move(options));
        EXPECT_EQ(model->governor().hasFan(), c.hasFan);
        // The queue's start hook records the run and hands quiet mode over.
        model->queue().willStart();
        EXPECT_TRUE(model->queueRunStartedAt().has_value());
        // Quiet mode is switched on in all three cases, yet it reaches the governor as on only
        // where there is a fan. The limit of 2500 is handed over either way.
        EXPECT_EQ(model->governor().settings(), (QuietSettings{c.hasFan, 2500}));
    }
}

TEST(AppModelStartup, WorkPostedForAModelThatIsGoneDoesNothing) {
    ModelHarness h;
    auto model = h.start();
    // Setting candidates leaves work waiting on the main queue. The model is then destroyed, and
    // advancing the clock by a second lets delayed work come due; the test passes if none of it
    // reaches into the model that is gone.
    model->videoList().setCandidates({VideoCandidate{}});
    model.reset();
    h.main.advance(std::chrono::seconds(1));
    SUCCEED();
}

} // namespace
} // namespace shrinkwell
