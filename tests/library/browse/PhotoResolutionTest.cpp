// Resolving scanned stubs in chunks: assets from the scan's store or fetched again, resources from the
// batched read only while it agrees with the per-photo read, output the input's length and order.
#include "library/browse/PhotoResolution.h"
#include "library/browse/PhotoResourceBatch.h"
#include "library/browse/ScannedAssets.h"

#include "AssetRows.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;

namespace {

// Resolution depends on two pieces of state that outlive a test: the store of scanned assets and
// the verdict on the batched read. Both are put back around each test, as a leftover `disabled`
// would turn the batched read off for the tests that follow.
class PhotoResolutionTest : public RowLibraryTest {
protected:
    void SetUp() override {
        RowLibraryTest::SetUp();
        PhotoResourceBatch::resetForTesting();
    }
    void TearDown() override {
        ScannedAssets::shared().release();
        PhotoResourceBatch::resetForTesting();
        RowLibraryTest::TearDown();
    }
    // Does the two halves of a scan: fetches the stubs and hands their assets to the store,
    // replacing what it held. The stubs come back newest first, an order the tests index by.
    std::vector<PhotoStub> scan() {
        auto scanned = PhotoLibraryService::fetchPhotoStubs({});
        ScannedAssets::shared().replace(scanned);
        std::vector<PhotoStub> stubs;
        for (auto& [stub, box] : scanned) stubs.push_back(stub);
        return stubs;
    }
    // Gaps become "-", so one comparison checks length, order and missing photos together.
    static std::vector<std::string> ids(const std::vector<std::optional<PhotoCandidate>>& candidates) {
        std::vector<std::string> result;
        for (const auto& c : candidates) result.push_back(c ? c->id : "-");
        return result;
    }
};

} // namespace

TEST_F(PhotoResolutionTest, KeepsLengthAndOrderWithGapsForPhotosThatAreGone) {
    const auto a = rows->add({.created = 1.6e9});
    const auto b = rows->add({.created = 1.5e9, .hdrGain = 3.0});
    AssetRow noFiles{.created = 1.4e9};
    noFiles.resources.clear();
    const auto c = rows->add(noFiles);
    auto stubs = scan();
    ASSERT_EQ(stubs.size(), 3u);
    // Removes the row by SQL, without a change request, so the stub, and any asset the store holds
    // for it, are out of date.
    rows->database().prepare("DELETE FROM asset WHERE uuid = ?").bind(1, uuidOf(b)).run(); // gone since the scan
    PhotoStub unknown{.id = "00000000-1111-4222-8333-444444444444/L0/001"};
    // By creation date the stubs are a, b, c, so this chunk is b, unknown, a, c, a. Three give
    // gaps for different reasons: b was deleted, the second never existed and c has no files. The
    // repeated a must be answered both times, although the store hands an asset out once.
    std::vector<PhotoStub> chunk{stubs[1], unknown, stubs[0], stubs[2], stubs[0]};

    auto resolved = PhotoLibraryService::resolvePhotos(chunk);
    EXPECT_EQ(ids(resolved), (std::vector<std::string>{"-", "-", a, "-", a})) << "the scan's asset of b is gone too: " << c;
    EXPECT_TRUE(PhotoLibraryService::resolvePhotos({}).empty());
}

TEST_F(PhotoResolutionTest, AnAssetComesFromTheScanOnceThenByFetch) {
    const auto a = rows->add({.created = 1.6e9, .hdrGain = 1.0});
    auto stubs = scan();
    EXPECT_EQ(ScannedAssets::shared().count(), 1u);
    // The library changes after the scan: the first resolution still uses the scanned asset.
    rows->database().prepare("UPDATE asset SET width = 10 WHERE uuid = ?").bind(1, uuidOf(a)).run();
    auto first = PhotoLibraryService::resolvePhotos(stubs);
    // 4032 is the default width of the row, so the value 10 written after the scan was not read.
    EXPECT_EQ(first[0]->pixelWidth, 4032);
    EXPECT_EQ(ScannedAssets::shared().count(), 0u) << "an asset is handed out once";
    auto second = PhotoLibraryService::resolvePhotos(stubs);
    EXPECT_EQ(second[0]->pixelWidth, 10) << "resolved again: fetched by identifier";

    // Fills the store again and drops it unused; resolution must then read the current width of 10
    // from the library.
    scan();
    ScannedAssets::shared().release();
    EXPECT_EQ(ScannedAssets::shared().count(), 0u);
    EXPECT_EQ(PhotoLibraryService::resolvePhotos(stubs)[0]->pixelWidth, 10);
}

TEST_F(PhotoResolutionTest, TheStoreLeavesOutSmallHeicStillsOnly) {
    struct Case {
        const char* name;
        AssetRow row;
        bool kept;
    };
    // The first two rows differ only in the live bit, the first and third in size (12 against 24
    // million pixels), the first and fourth in file type. Changing one property is therefore
    // enough to be kept. Photos left out are not lost, as resolution fetches what the store lacks.
    const Case cases[] = {
        {"HEIC 12 MP", {.width = 4000, .height = 3000, .typeIdentifier = "public.heic"}, false},
        {"HEIC Live 12 MP", {.subtypes = Subtype::live, .width = 4000, .height = 3000, .typeIdentifier = "public.heic"}, true},
        {"HEIC 24 MP", {.width = 6000, .height = 4000, .typeIdentifier = "public.heic"}, true},
        {"JPEG 12 MP", {.width = 4000, .height = 3000, .typeIdentifier = "public.jpeg"}, true},
    };
    for (const auto& c : cases) rows->add(c.row);
    auto stubs = scan();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The stubs need not come in the order of the cases, so each is found by width, type and
        // subtypes, which together are different for the four rows.
        auto it = std::find_if(stubs.begin(), stubs.end(), [&](const PhotoStub& s) {
            return s.pixelWidth == c.row.width && s.uniformTypeIdentifier == c.row.typeIdentifier && s.mediaSubtypes == c.row.subtypes;
        });
        ASSERT_NE(it, stubs.end());
        EXPECT_EQ(ScannedAssets::shared().take({it->id}).size(), c.kept ? 1u : 0u);
    }
}

TEST_F(PhotoResolutionTest, TheBatchedReadIsUsedOnlyWhileItAgrees) {
    // Each photo is one second older than the one before, so the newest-first scan gives the ids
    // in the order of `all`. Sizes of 100 + i make each photo's resources distinct, so a mix-up
    // between photos would show.
    std::vector<std::string> all;
    for (int i = 0; i < 30; ++i) {
        AssetRow row{.created = 1.6e9 - i};
        row.resources = {{.type = 1, .filename = "IMG_" + std::to_string(i) + ".JPG", .size = 100 + i},
                         {.type = 9, .filename = "IMG_" + std::to_string(i) + ".MOV", .size = 50}};
        all.push_back(rows->add(row));
    }
    auto stubs = scan();
    // The reference for the cases below. The state is `verified` afterwards, so the batched call
    // in place by default ran here and agreed with the per-photo read.
    const auto perPhoto = PhotoLibraryService::resolvePhotos(stubs);
    ASSERT_EQ(ids(perPhoto), all);
    EXPECT_EQ(PhotoResourceBatch::state(), PhotoResourceBatch::State::verified);

    struct Case {
        const char* name;
        std::function<void(PhotoResourceBatch::ResourceMap&)> alter; // null: no batched call at all
        PhotoResourceBatch::State state;
        std::vector<std::string> expected;
    };
    // Order within a list does not count as a difference. Photo 3 has 103 bytes, so a batched 1 is
    // a contradiction and disables the batched read. The last photo lies past those compared: its
    // absence goes unnoticed by the check, and it still has to resolve from its own read.
    const Case cases[] = {
        {"no batched call", nullptr, PhotoResourceBatch::State::untested, all},
        {"another order", [](auto& map) { for (auto& [id, list] : map) std::reverse(list.begin(), list.end()); },
         PhotoResourceBatch::State::verified, all},
        {"a size differs among the compared", [&](auto& map) { map[all[3]][0].size = 1; }, PhotoResourceBatch::State::disabled, all},
        {"an asset past the compared ones is left out", [&](auto& map) { map.erase(all.back()); }, PhotoResourceBatch::State::verified,
         all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        if (c.alter) {
            // Builds the answer from the per-photo read itself, so the two agree exactly except
            // for what `alter` changes.
            PhotoResourceBatch::setCall([&](const std::vector<Asset>& assets) {
                ++calls;
                PhotoResourceBatch::ResourceMap map;
                for (const auto& asset : assets) map[asset.localIdentifier] = library->resources(asset.localIdentifier);
                c.alter(map);
                return std::optional(map);
            });
        } else {
            // Setting a call, even a null one, also returns the state to `untested`: the state was
            // `verified` before this loop, and the case after the disabled one can verify again.
            PhotoResourceBatch::setCall(nullptr);
        }
        auto resolved = PhotoLibraryService::resolvePhotos(stubs);
        EXPECT_EQ(ids(resolved), c.expected);
        // Compares whole candidates, since equal ids would hide a wrong size taken from the
        // altered batch.
        for (std::size_t i = 0; i < resolved.size(); ++i)
            EXPECT_EQ(resolved[i], perPhoto[i]) << "the same candidate either way";
        EXPECT_EQ(PhotoResourceBatch::state(), c.state);
        // A second round with the same stubs shows whether the verdict lasts. In the disabled case
        // the count stays at 1 after two resolutions.
        PhotoLibraryService::resolvePhotos(stubs);
        if (c.state == PhotoResourceBatch::State::disabled) {
            EXPECT_EQ(calls, 1) << "once disabled, no later chunk tries it";
        }
    }
}

TEST_F(PhotoResolutionTest, AStubWithoutAGainMapAnswerKeepsItsOwn) {
    rows->add({.created = 1.6e9});
    auto stubs = scan();
    // The row has no hdrGain, so the asset gives no answer and the stub's true must survive.
    // Overwriting it with the empty value would lose what was known before resolution.
    stubs[0].hasGainMap = true;
    EXPECT_EQ(PhotoLibraryService::resolvePhotos(stubs)[0]->hasGainMap, true);
}
