// What the library stored for an imported copy, read back and compared with what was sent; the wait
// for a late edit runs on a virtual clock.
#include "library/ImportReadBack.h"

#include "library/ImportCopy.h"
#include "library/TimeZoneAndLive.h"

#include "LibraryServiceFixture.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;
using namespace shrinkwell::PhotoLibraryService;

namespace {

// Well formed, but no asset in the test library has it.
const char* unknownIdentifier = "00000000-1111-4222-8333-444444444444/L0/001";


// An edit's property list in the binary encoding, as the library's editor writes it.
void writeBinaryAdjustment(const fs::path& file) {
    // The dictionary takes over the nodes put into it, so freeing the root at the end frees them
    // too.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "adjustmentFormatIdentifier", plist_new_string("com.apple.photo"));
    plist_dict_set_item(root, "adjustmentFormatVersion", plist_new_string("1.5"));
    plist_dict_set_item(root, "adjustmentBaseVersion", plist_new_uint(0));
    // Data with an explicit length: the four letters, without the terminating zero.
    plist_dict_set_item(root, "adjustmentData", plist_new_data("crop", 4));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // The length is passed because the binary encoding may contain zero bytes, at which a plain C
    // string would end. writeFile gets its own copy, so the buffer can be released right after; it
    // belongs to libplist and needs that library's own function.
    writeFile(file, std::string(bytes, length));
    plist_to_bin_free(bytes);
    plist_free(root);
}

class ImportReadBackTest : public SharedLibraryTest {
protected:
    void SetUp() override {
        SharedLibraryTest::SetUp();
        if (photo.empty() || video.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
        // The file has to exist before the parts are built and before a test adds it as a
        // resource.
        writeBinaryAdjustment(dir / "Adjustments.plist");
        parts = {{.type = 5, .path = photo, .filename = "FullSizeRender.jpg", .bytes = std::int64_t(fs::file_size(photo))},
                 {.type = 7, .path = dir / "Adjustments.plist", .filename = "Adjustments.plist"}};
    }
    // Adds the edited copy straight to the library, without importCopy, so these tests depend on
    // the read-back alone. The order matters to callers: index 2 is the edit data.
    std::string importEdited(const std::function<void(AssetCreation&)>& configure = {}) {
        return addAsset(*library, {{1, photo}, {5, photo}, {7, dir / "Adjustments.plist"}}, configure);
    }

    fs::path photo = generatedPhoto();
    fs::path video = generatedLiveVideo();
    std::vector<PhotoEditTransfer::Part> parts;
    // Waiting advances this clock and not real time, so a ten second deadline costs nothing and
    // sleeps can be counted.
    VirtualClock clock;
};

} // namespace

TEST_F(ImportReadBackTest, AnImportedLivePhotoReadsBackAsPlanned) {
    const auto original = addAsset(*library, {{1, photo}, {9, video}}, [](AssetCreation& c) {
        c.creationDate = fromUtc(2022, 8, 9, 10, 11, 12);
        c.location = Location{-33.8568, 151.2153};
        c.isFavorite = true;
        c.rating = 5;
        // 36000 seconds are 10 hours. The offset is sent to the copy in a step of its own, after
        // the import.
        c.timeZoneOffset = 36000;
    });
    std::string album;
    library->performChanges([&](LibraryChanges& c) {
        auto& created = c.createAlbum("Sydney");
        created.assets = {original};
        album = created.placeholderIdentifier();
    });
    const auto source = importFacts(fetch(original));
    const auto plan = std::get<PhotosImport::Plan>(PhotosImport::decide(source, true, std::nullopt));
    // The picture itself serves as the compressed file; the comparison is about the facts and the
    // paired video, not about compression.
    const auto copy = importCopy(photo, plan, fetch(original), 1, PairedVideo{video, "IMG_1.MOV"}, {});
    // Must come after the import, since it needs the copy's identifier. Without it the offset read
    // back would not match the plan.
    applyTimeZone(*plan.timeZoneOffset, *plan.creationDate, copy, Seconds(15), clock);

    const auto stored = importedFacts(copy);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->albumIdentifiers, std::set<std::string>{album});
    EXPECT_EQ(stored->pairedVideoBytes, std::int64_t(fs::file_size(video)));
    EXPECT_EQ(stored->timeZoneOffset, 36000);
    // Dates and durations may differ by a tenth of a second; an empty list means that everything
    // planned was found.
    EXPECT_EQ(PhotosImport::verify(plan, source, *stored, Seconds(0.1)), std::vector<std::string>{});
    EXPECT_EQ(PhotosImport::pairedVideoIssue(std::int64_t(fs::file_size(video)), stored->pairedVideoBytes), std::nullopt);

    // A copy that lost its album and its Live video is reported as such.
    library->performChanges([&](LibraryChanges& c) { c.changeCollection(album).removeAssets = {copy}; });
    // Imported without its video, then taken out of the album, so two planned facts are missing at
    // once.
    const auto plain = importCopy(photo, plan, fetch(original), 1, std::nullopt, {});
    applyTimeZone(*plan.timeZoneOffset, *plan.creationDate, plain, Seconds(15), clock);
    library->performChanges([&](LibraryChanges& c) { c.changeCollection(album).removeAssets = {plain}; });
    const auto lost = importedFacts(plain);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->pairedVideoBytes, std::nullopt);
    // Both losses are reported together: the check does not stop at the first one. The missing
    // video shows up as the lost Live Photo subtype.
    EXPECT_EQ(PhotosImport::verify(plan, source, *lost, Seconds(0.1)),
              (std::vector<std::string>{"Imported copy: not in album \u201CSydney\u201D.", "Imported copy: media subtypes Live Photo were lost."}));
    EXPECT_EQ(importedFacts(unknownIdentifier), std::nullopt);
}

TEST_F(ImportReadBackTest, TheStoredEditMatchesWhatWasSent) {
    const auto copy = importEdited();
    const auto stored = storedEdit(copy, Seconds(10), clock);
    ASSERT_TRUE(stored);
    // The edit is already visible at the first look, so there is nothing to wait for.
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(stored->hasAdjustments, true);
    const auto photoBytes = std::int64_t(fs::file_size(photo));
    EXPECT_EQ(stored->resources, (std::vector<PhotoEditTransfer::Resource>{
                                     {1, photoBytes}, {5, photoBytes}, {7, std::int64_t(fs::file_size(dir / "Adjustments.plist"))}}));
    // The file that was sent is parsed in the same way as the stored edit data, so the two are
    // compared by what they mean.
    const auto original = PhotoEditTransfer::adjustment(readFile(dir / "Adjustments.plist"));
    ASSERT_TRUE(original);
    EXPECT_EQ(stored->adjustment, original);
    // Sizes are part of the comparison where the sent part states them, as the rendering does
    // here.
    EXPECT_EQ(PhotoEditTransfer::verify(parts, *original, fetch(copy).playbackStyle, *stored), std::vector<std::string>{});
}

TEST_F(ImportReadBackTest, ALateEditIsAwaitedInHalfSecondSteps) {
    // The edit becomes visible after three waits, and 3 x 0.5 s gives the 1.5 s below. The wait
    // ends as soon as the edit shows, well before the ten seconds.
    library->faults().setEditApply(DeferredApply::late(3));
    const auto copy = importEdited();
    const auto stored = storedEdit(copy, Seconds(10), clock);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->hasAdjustments, true);
    EXPECT_EQ(clock.sleeps, 3);
    EXPECT_DOUBLE_EQ(clock.elapsed(), 1.5);
}

TEST_F(ImportReadBackTest, AnEditThatNeverShowsIsReadAtTheDeadline) {
    library->faults().setEditApply(DeferredApply::never());
    const auto copy = importEdited();
    const auto stored = storedEdit(copy, Seconds(10), clock);
    ASSERT_TRUE(stored);
    // The whole time is used up, and then what is there is returned. A missing edit is thus left
    // for the verification to report and is not confused with a missing copy.
    EXPECT_DOUBLE_EQ(clock.elapsed(), 10.0);
    EXPECT_EQ(stored->hasAdjustments, false);
    EXPECT_EQ(stored->resources.size(), 3u);
    EXPECT_TRUE(stored->adjustment) << "the edit data is read all the same";
    const auto messages = PhotoEditTransfer::verify(parts, *stored->adjustment, stored->playback, *stored);
    // Resources and edit data did arrive, so the hidden edit is the one complaint.
    EXPECT_EQ(messages, std::vector<std::string>{"the library does not show the copy as edited"});
}

TEST_F(ImportReadBackTest, EditDataOnlyInTheCloudIsNotDownloaded) {
    // Index 2 is the edit data of importEdited; the pictures stay local.
    const auto copy = importEdited([](AssetCreation& c) { c.resources[2].onlyRemote = true; });
    const auto stored = storedEdit(copy, Seconds(10), clock);
    ASSERT_TRUE(stored);
    // The asset is still described, but without the edit data: reading back must not start a
    // download, and the verification says that the data could not be read.
    EXPECT_EQ(stored->adjustment, std::nullopt);
    EXPECT_EQ(PhotoEditTransfer::verify(parts, {}, stored->playback, *stored).back(), "the edit data could not be read back");
}

TEST_F(ImportReadBackTest, AMissingCopyHasNoStoredEdit) {
    EXPECT_EQ(storedEdit(unknownIdentifier, Seconds(10), clock), std::nullopt);
    // A copy that does not exist is noticed at once, without waiting for the deadline.
    EXPECT_EQ(clock.sleeps, 0);
    // A copy without edit data never shows as edited: the wait ends at the deadline.
    const auto plain = addAsset(*library, {{1, photo}});
    const auto stored = storedEdit(plain, Seconds(2), clock);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->hasAdjustments, false);
    EXPECT_EQ(stored->adjustment, std::nullopt);
    // 2 s in steps of half a second are four sleeps. The earlier lookup added none, or the count
    // would be higher.
    EXPECT_EQ(clock.sleeps, 4);
}

TEST_F(ImportReadBackTest, AnImportedVideoKeepsItsDuration) {
    const auto clip = generatedVideo();
    SKIP_WITHOUT(clip);
    const auto original = addAsset(*library, {{2, clip}}, [](AssetCreation& c) {
        c.resources[0].originalFilename = "IMG_5.MOV";
        c.creationDate = fromUtc(2023, 1, 2, 3, 4, 5);
    });
    const auto source = importFacts(fetch(original));
    // Stops here if the type 2 asset were taken for a photo; the plan and the checks below would
    // then test the wrong case.
    ASSERT_FALSE(source.isPhoto);
    const auto plan = std::get<PhotosImport::Plan>(PhotosImport::decide(source, true, std::nullopt));
    // The 2 marks the file as a video; the photo imports pass 1.
    const auto copy = importCopy(clip, plan, fetch(original), 2, std::nullopt, {});
    const auto stored = importedFacts(copy);
    ASSERT_TRUE(stored);
    // A duration of zero would mean that the stored file was not read as a video.
    EXPECT_GT(stored->duration.count(), 0.5);
    EXPECT_EQ(library->resources(copy).at(0).originalFilename, "IMG_5.MOV");
    EXPECT_EQ(PhotosImport::verify(plan, source, *stored, Seconds(0.1)), std::vector<std::string>{});
    PhotosImport::Source longer = source;
    // One second is far beyond the tolerance of 0.1 s, so this difference alone must give exactly
    // one message.
    longer.duration += Seconds{1};
    EXPECT_EQ(PhotosImport::verify(plan, longer, *stored, Seconds(0.1)).size(), 1u);
}
