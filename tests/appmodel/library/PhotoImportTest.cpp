// Importing into the open library from the windows: the library program's plan on a worker, its
// progress, Cancel between batches, and the summary a person reads.
#include "appmodel/library/PhotoImport.h"

#include "LibraryFixtures.h"
#include "PumpMainQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

// Photos of distinct content, so none is left out as already in the library.
fs::path distinctPhoto(int index) {
    // The index changes the frame width, 160, 176 and 192 for the first three, so the pictures
    // differ in content and not just in name. Callers pass the result to SKIP_WITHOUT before using
    // it.
    return generatedMedia("import-" + std::to_string(index) + ".jpg",
                          {"-f", "lavfi", "-i", "testsrc2=size=" + std::to_string(160 + 16 * index) + "x120:duration=1",
                           "-frames:v", "1"});
}

// Members are destroyed in reverse order: the import goes first, then the library and the queue it
// works with, and the folder last. The import's callback captures this, so a harness must stay
// where it was built.
struct ImportHarness {
    TempDir dir;
    ManualMainQueue main;
    std::shared_ptr<PhotoLibrary> library = PhotoLibrary::create(dir / "Library");
    PhotoImport import{main, [this] { return library; }};

    bool finishes() { return pumpUntil(main, [&] { return import.phase() == PhotoImport::Phase::finished; }); }
};

} // namespace

TEST(PhotoImport, ImportsAFolderLeavingOutWhatIsInAndSayingWhatItSkipped) {
    std::vector<fs::path> photos;
    for (int i = 0; i < 3; ++i) photos.push_back(distinctPhoto(i));
    for (const auto& photo : photos) SKIP_WITHOUT(photo);
    ImportHarness h;
    // The first photo is in the library beforehand, so of the three files one is already in and
    // two are new.
    addAsset(*h.library, {{1, photos[0]}});
    const fs::path folder = h.dir / "Phone";
    fs::create_directories(folder / "sub");
    // The copies get new names, so the known photo can be recognised only by its content.
    for (std::size_t i = 0; i < photos.size(); ++i) fs::copy_file(photos[i], folder / ("IMG_" + std::to_string(i) + ".jpg"));
    writeFile(folder / "sub/notes.txt", "not a photo");
    // The link points back to the folder that contains it; following it would walk the same tree
    // again and again.
    fs::create_directory_symlink(folder, folder / "sub/up");

    std::vector<PhotoImport::Phase> phases;
    auto seen = h.import.changed.connect([&] {
        // The signal can fire several times within a phase, so a phase is noted only when it
        // differs from the last one.
        if (phases.empty() || phases.back() != h.import.phase()) phases.push_back(h.import.phase());
    });
    h.import.start({folder});
    // True as soon as start returns, before the queue has been pumped.
    EXPECT_TRUE(h.import.isRunning());
    ASSERT_TRUE(h.finishes());

    const auto& summary = h.import.summary();
    EXPECT_EQ(summary.imported, 2u);
    EXPECT_EQ(summary.alreadyIn, 1u);
    EXPECT_EQ(summary.skipped.size(), 2u) << "the text file and the link to a folder";
    EXPECT_FALSE(summary.cancelled);
    EXPECT_FALSE(summary.error);
    // One asset from before plus the two imported.
    EXPECT_EQ(h.library->countAssets({}), 3);
    EXPECT_EQ(phases.front(), PhotoImport::Phase::reading);
    EXPECT_EQ(phases.back(), PhotoImport::Phase::finished);
    EXPECT_EQ(h.import.summaryTitle(), "Import Finished");
    EXPECT_EQ(h.import.summaryText(), "Imported 2 items into the library. 1 item was already in the library and was left "
                                      "out. 2 files were skipped:");
    EXPECT_EQ(h.import.progressFraction(), 1.0);

    // The same object is started again after finishing, and its summary counts this run alone.
    h.import.start({folder});
    ASSERT_TRUE(h.finishes());
    EXPECT_EQ(h.import.summary().imported, 0u) << "a folder imported again adds nothing twice";
    EXPECT_EQ(h.library->countAssets({}), 3);
}

// Cancel takes effect between batches: the batch being written lands whole, nothing after it.
TEST(PhotoImport, CancelKeepsWhatWasImportedAndNothingHalfImported) {
    auto photo = distinctPhoto(0);
    SKIP_WITHOUT(photo);
    ImportHarness h;
    const fs::path folder = h.dir / "Many";
    fs::create_directories(folder);
    // All ten files have the same bytes, and the four of the first batch still become four assets:
    // equal files within one batch are not left out.
    for (int i = 0; i < 10; ++i) fs::copy_file(photo, folder / ("IMG_" + std::to_string(i) + ".jpg"));

    // The mutex guards both flags, and the one condition variable carries signals both ways: the
    // worker reports its commit, then this thread lets it go on.
    std::mutex mutex;
    std::condition_variable wake;
    bool committed = false, cancelled = false;
    // Observers run on the committing thread: the worker waits here after its first batch.
    auto hold = h.library->observe([&] {
        std::unique_lock lock(mutex);
        committed = true;
        wake.notify_all();
        // Waiting releases the mutex, so this thread can see the commit. The limit lets a broken
        // run end instead of hanging, and once cancelled is set any later commit passes straight
        // through.
        wake.wait_for(lock, std::chrono::seconds(60), [&] { return cancelled; });
    });
    h.import.start({folder});
    {
        // The block ends the lock before the mutex is taken again below; locking it twice on one
        // thread would not work.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(60), [&] { return committed; }));
    }
    // The worker is held inside its first commit, so this text can only come from progress it
    // reported before that commit ended.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.import.progressText() == "Importing 1 of 10…"; }))
        << h.import.progressText();
    EXPECT_EQ(h.import.progress().current.filename(), "IMG_0.jpg");
    h.import.cancel();
    // The text changes within cancel itself, without waiting for the worker.
    EXPECT_EQ(h.import.progressText(), "Cancelling…");
    {
        // The worker is released only after cancel was called. The other way round it could begin
        // a second batch before seeing the request.
        std::lock_guard lock(mutex);
        cancelled = true;
        wake.notify_all();
    }
    ASSERT_TRUE(h.finishes());
    EXPECT_TRUE(h.import.summary().cancelled);
    // The batch size is 4, as the text below shows, so the remaining six of the ten files are
    // never written.
    EXPECT_EQ(h.import.summary().imported, PhotoImport::batchSize);
    EXPECT_EQ(h.library->countAssets({}), std::int64_t(PhotoImport::batchSize));
    EXPECT_TRUE(h.library->verifyIntegrity().empty());
    EXPECT_EQ(h.import.summaryTitle(), "Import Cancelled");
    EXPECT_EQ(h.import.summaryText(), "Imported 4 of 10 items before the import was cancelled. What was imported stays in "
                                      "the library.");
}

TEST(PhotoImport, EndsWithASentenceWhenItCannotImport) {
    auto photo = distinctPhoto(0);
    SKIP_WITHOUT(photo);
    ImportHarness h;
    // Makes the library's next change fail with this text, so the import stops at its first write.
    h.library->faults().failNextChange("the disk went away");
    h.import.start({photo});
    ASSERT_TRUE(h.finishes());
    EXPECT_EQ(h.import.summaryTitle(), "Import Stopped");
    ASSERT_TRUE(h.import.summary().error);
    // Just the cause is looked for, which leaves the rest of the sentence free to change.
    EXPECT_NE(h.import.summaryText().find("the disk went away"), std::string::npos) << h.import.summaryText();
    EXPECT_EQ(h.library->countAssets({}), 0);

    PhotoImport noLibrary(h.main, [] { return std::shared_ptr<PhotoLibrary>(); });
    noLibrary.start({photo});
    // Without a library the import is finished when start returns, so no pumping is needed.
    EXPECT_EQ(noLibrary.phase(), PhotoImport::Phase::finished);
    EXPECT_EQ(noLibrary.summaryText(),
              "No library is open to import into. Choose a library folder or create a new library first.");
}

// An import is started on the window's thread: it runs on a thread that thread did not start nor
// join, and one cancelled before that thread took it still ends and says so.
TEST(PhotoImport, AnImportRunsOnAThreadTheWindowsThreadDidNotStart) {
    EXPECT_TRUE(startedElsewhere("Shrinkwell.impt", [] {
        auto h = std::make_shared<ImportHarness>();
        const fs::path empty = h->dir / "Empty";
        fs::create_directories(empty);
        h->import.start({empty});
        EXPECT_TRUE(h->finishes());
        EXPECT_EQ(h->import.summaryText(), "There were no photos or videos to import.");
        h->import.start({empty}); // a later import finds the thread there
        // Comes right after start, so the worker may not have taken the import yet; the finished
        // phase must be reached either way.
        h->import.cancel();
        EXPECT_TRUE(h->finishes());
        // Handing the harness back keeps the import and its queue alive beyond this function.
        return h;
    }));
}
