/*
 * Runs the variants encoder on assets of a shared test library, once to the end and once with a
 * stop already requested. Both tests export into a folder under the fixture's directory and
 * compare what encode returns with the files on disk.
 */
#include "appmodel/preview/PhotoVariantsEncoder.h"

#include "../../library/LibraryServiceFixture.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

struct VariantsEncoding : test::SharedLibraryTest {
    PhotoCandidate candidate(std::uint64_t subtypes = 0) {
        PhotoCandidate photo;
        photo.pixelWidth = 320;
        photo.pixelHeight = 240;
        photo.mediaSubtypes = subtypes;
        return photo;
    }
};

TEST_F(VariantsEncoding, AStillIsWrittenAtEveryQualityFromItsExportedOriginal) {
    const auto file = test::generatedPhoto();
    SKIP_WITHOUT(file);
    const auto id = test::addAsset(*library, {{1, file}});
    const auto folder = dir / "preview-1";
    const auto output =
        PhotoVariantsEncoder::encode(fetch(id), candidate(), folder, PhotoResolution::automatic, std::nullopt, {});
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->sourceFile);
    EXPECT_EQ(output->sourceFile->parent_path(), folder);
    // A re-encoded export would hardly match the original's size to the byte.
    EXPECT_EQ(output->sourceBytes, std::filesystem::file_size(file));
    ASSERT_EQ(output->outputs.size(), 3u);
    const auto& smaller = output->outputs.at(PhotoQuality::smaller);
    EXPECT_EQ(smaller.file, folder / "variant-smaller.heic");
    // file_size throws when the file is absent, so this also proves that the variant was written.
    EXPECT_EQ(smaller.bytes, std::filesystem::file_size(folder / "variant-smaller.heic"));
    // Equal sizes pass; only a smaller variant that outgrows high fails.
    EXPECT_LE(smaller.bytes, output->outputs.at(PhotoQuality::high).bytes);
}

TEST_F(VariantsEncoding, AStoppedRunEncodesNothingMore) {
    const auto still = test::generatedPhoto();
    const auto video = test::generatedLiveVideo();
    SKIP_WITHOUT(still);
    SKIP_WITHOUT(video);
    const auto id = test::addAsset(*library, {{1, still}, {9, video}});
    std::stop_source stop;
    // Requested before encode is called, so not even the first quality may be written.
    stop.request_stop();
    for (const std::uint64_t subtypes : {std::uint64_t(0), std::uint64_t(PhotoSubtype::live)}) {
        SCOPED_TRACE(subtypes);
        const auto folder = dir / ("stopped-" + std::to_string(subtypes));
        const auto output = PhotoVariantsEncoder::encode(fetch(id), candidate(subtypes), folder,
                                                         PhotoResolution::automatic, Toolchain::discover(), stop.get_token());
        // Both answers to a stop are accepted: no output at all, or one without variants.
        if (output) {
            EXPECT_TRUE(output->outputs.empty());
        }
        // One list serves both passes; exists also gives false when the folder was never made.
        for (const char* name : {"live-high.mov", "live-balanced.mov", "variant-high.heic"})
            EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
}

} // namespace
} // namespace shrinkwell
