/*
 * Tests the example path shown for archived originals: whether a source is archived at all, how
 * one item's metadata is read, and how the sample becomes path lines. The reader is passed in as a
 * function, and its result is awaited by pumping a manual main queue. An example is started once,
 * reports a status until its sample arrives, and then plans with whatever layout it is handed.
 * Results are also remembered between examples for the same item, so the tests use different asset
 * ids.
 */
#include "appmodel/layout/OriginalArchiveExample.h"
#include "appmodel/layout/OriginalsPreview.h"

#include "platform/defaults/UserDefaults.h"
#include "PumpMainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace shrinkwell {
namespace {

MediaItem itemOf(MediaSource source, std::string filename) {
    MediaItem item;
    item.source = std::move(source);
    item.filename = std::move(filename);
    return item;
}

// The extension is fixed at MOV whatever the name says, so names passed here should end in it.
OriginalsLayout::Sample sampleNamed(std::string name) {
    OriginalsLayout::Sample s;
    s.facts.originalName = name;
    s.facts.kind = OriginalFacts::Kind::video;
    s.extensions = {"MOV"};
    return s;
}

// Members are built from top to bottom: defaults needs the file path and settings needs defaults,
// so keep this order.
struct ArchiveExampleHarness : testing::Test {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "archive-example-defaults.json";
    UserDefaults defaults{file};
    AppSettings settings{defaults};
    ManualMainQueue main;
    ~ArchiveExampleHarness() override { std::filesystem::remove(file); }
};

TEST_F(ArchiveExampleHarness, LocalFilesAreArchivedOnlyWhenTheyAreCopiedToo) {
    struct Case {
        // The first two are the settings to apply, the last two the expected answers for a Photos
        // item and for a local file.
        bool keep, copyLocal, photos, file;
    };
    // Copying local originals adds to keeping originals and does not replace it: with keep on and
    // copyLocal off the Photos item alone is archived, and with keep off neither is, even though
    // copyLocal is on.
    for (Case c : {Case{true, true, true, true}, Case{true, false, true, false}, Case{false, true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.keep) + std::to_string(c.copyLocal));
        settings.setKeepOriginals(c.keep);
        settings.setCopyLocalOriginals(c.copyLocal);
        EXPECT_EQ(OriginalArchiveExample::archivesOriginal(MediaSource::photos("A/L0/001"), settings), c.photos);
        EXPECT_EQ(OriginalArchiveExample::archivesOriginal(MediaSource::file("/v/a.mov"), settings), c.file);
    }
    EXPECT_EQ(OriginalArchiveExample::summary(true), "Originals");
    EXPECT_EQ(OriginalArchiveExample::summary(false), "Off");
}

TEST_F(ArchiveExampleHarness, ReadsOnceAndPlansWithTheLayoutItIsGiven) {
    int reads = 0;
    auto example = std::make_shared<OriginalArchiveExample>(
        main, itemOf(MediaSource::photos("P1/L0/001"), "clip.MOV"), [&](const MediaItem&) {
            ++reads;
            return std::optional(sampleNamed("clip.MOV"));
        });
    EXPECT_EQ(example->status(), "Reading metadata\u2026");
    // Until a sample has been read there is nothing to plan with, so the example gives no lines
    // and shows its status text.
    EXPECT_TRUE(example->lines(settings.originalsLayout()).empty());
    example->start();
    // The second start must not launch another read; the count below stays at 1.
    example->start();
    ASSERT_TRUE(test::pumpUntil(main, [&] { return example->didRead(); }));
    EXPECT_EQ(reads, 1);
    // The layout is handed over at the call, after the read, so a changed layout needs no new
    // read.
    OriginalsLayout layout;
    layout.usesFolders = true;
    layout.folders = {NameTemplate("Clips")};
    layout.name = NameTemplate("{name}");
    EXPECT_EQ(example->lines(layout), (std::vector<std::string>{"Originals/Clips/clip.MOV"}));
}

TEST_F(ArchiveExampleHarness, NothingFoundSaysSoAndAGoneSectionTakesNoResult) {
    // An empty sample still counts as a finished read: didRead turns true and the status changes,
    // but there is no sample.
    auto missing = std::make_shared<OriginalArchiveExample>(
        main, itemOf(MediaSource::photos("gone/L0/001"), "x.HEIC"),
        [](const MediaItem&) { return std::optional<OriginalsLayout::Sample>(); });
    missing->start();
    ASSERT_TRUE(test::pumpUntil(main, [&] { return missing->didRead(); }));
    EXPECT_EQ(missing->status(), "Metadata unavailable");
    EXPECT_FALSE(missing->sample());

    // Atomic because the reader may run on another thread than the test, which polls it.
    std::atomic<bool> readDone = false;
    auto dropped = std::make_shared<OriginalArchiveExample>(main, itemOf(MediaSource::photos("late/L0/001"), "y.MOV"),
                                                            [&](const MediaItem&) {
                                                                readDone = true;
                                                                return std::optional(sampleNamed("y.MOV"));
                                                            });
    dropped->start();
    // Gives up the test's only reference while the read may still be under way. The read has to
    // finish without its example.
    dropped.reset();
    ASSERT_TRUE(test::pumpUntil(main, [&] { return readDone.load(); }));
    // The condition never holds, so this pumps for the full second and gives a late result time to
    // arrive. No check follows; getting past this point is the test.
    test::pumpUntil(main, [] { return false; }, std::chrono::seconds(1));

    // A section rebuilt for the same item shows the last read at once while it reads again.
    auto first = std::make_shared<OriginalArchiveExample>(main, itemOf(MediaSource::photos("again/L0/001"), "y.MOV"),
                                                          [](const MediaItem&) { return std::optional(sampleNamed("y.MOV")); });
    first->start();
    ASSERT_TRUE(test::pumpUntil(main, [&] { return first->didRead(); }));
    auto again = std::make_shared<OriginalArchiveExample>(main, itemOf(MediaSource::photos("again/L0/001"), "y.MOV"),
                                                          [](const MediaItem&) { return std::optional(sampleNamed("y.MOV")); });
    again->start();
    // Checked right after start, with no pumping in between, so the sample must be the one
    // remembered from the first example with this asset id.
    EXPECT_TRUE(again->didRead());
    EXPECT_TRUE(again->sample());
    // Lets the second read end while the main queue still exists; the harness destroys it after
    // the test.
    test::pumpUntil(main, [] { return false; }, std::chrono::seconds(1));
}

TEST_F(ArchiveExampleHarness, ALocalFileAlwaysGetsAnExample) {
    // The path does not exist, yet a sample comes back: the name is taken from the item, and the
    // extension is listed without its dot.
    auto sample = OriginalArchiveExample::read(itemOf(MediaSource::file("/nowhere/Trip clip.mp4"), "Trip clip.mp4"));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->facts.originalName, "Trip clip.mp4");
    EXPECT_EQ(sample->extensions, (std::vector<std::string>{"mp4"}));
    EXPECT_FALSE(OriginalsPreview::pathLines(settings.originalsLayout(), *sample).empty());
}

} // namespace
} // namespace shrinkwell
