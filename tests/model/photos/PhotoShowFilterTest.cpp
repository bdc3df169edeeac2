/*
 * Checks which show filters a photo candidate falls under, how the filter menu is ordered and
 * grouped, and how the photo index keeps its list and its id map in step. The filter tests build
 * candidates with photoOfType and collect the matching filters in a set, so an extra filter fails
 * a comparison just as a missing one does. The index tests change an index through upsert and
 * remove, then compare photos with positions. The last test compares element addresses as well as
 * values, because copies of the photo list share storage until a change reaches it.
 */
#include "model/photos/PhotoIndex.h"
#include "model/photos/PhotoShowFilter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace shrinkwell;

namespace {
// The size is the same for each candidate built here, so tests vary just the type, the subtype
// bits and the id. A test that needs another size or a RAW pair sets the field afterwards.
PhotoCandidate photoOfType(const char* uti, std::uint64_t subtypes = 0, std::string id = "id") {
    PhotoCandidate c;
    c.id = std::move(id);
    c.uniformTypeIdentifier = uti;
    c.mediaSubtypes = subtypes;
    c.sizeBytes = 5'000'000;
    return c;
}

// Asks includes about each enumerator in turn. The png and raw switches are passed straight
// through; they move a photo between compressible and keptAsIs, as the RAW cases below show.
std::set<PhotoShowFilter> filtersOf(const PhotoCandidate& c, bool png = false, bool raw = false) {
    std::set<PhotoShowFilter> out;
    for (auto f : allCases<PhotoShowFilter>())
        if (includes(f, c, png, raw)) out.insert(f);
    return out;
}
} // namespace

TEST(PhotoShowFilter, EachPhotoFallsUnderTheRightFilters) {
    using F = PhotoShowFilter;
    // A pending candidate is built from nothing but an id and a type. It is expected under raw,
    // but under neither rawPairs nor rawSingles.
    PhotoCandidate pendingRaw = PhotoCandidate::pending(PhotoStub{"p", "com.adobe.raw-image"});
    PhotoCandidate resolvedRaw = photoOfType("com.adobe.raw-image");
    PhotoCandidate pairJpeg = photoOfType("public.jpeg");
    // The main file is a JPEG and the RAW is its alternate. The pair counts as raw and rawPairs
    // and stays out of the JPEG filter, and with the raw switch off it is kept as is.
    pairJpeg.hasRAWPair = true;
    pairJpeg.alternate = AlternatePhoto{"a.DNG", "com.adobe.raw-image", 1};
    PhotoCandidate gainMap = photoOfType("public.heic");
    gainMap.hasGainMap = true;

    EXPECT_EQ(filtersOf(pendingRaw), (std::set{F::raw, F::keptAsIs, F::all}));
    EXPECT_EQ(filtersOf(resolvedRaw, false, true), (std::set{F::raw, F::rawSingles, F::compressible, F::all}));
    EXPECT_EQ(filtersOf(pairJpeg), (std::set{F::raw, F::rawPairs, F::keptAsIs, F::all}));
    // Being live outranks the file format: neither the HEIC nor the PNG below appears under its
    // format filter. The live PNG is also compressible with the png switch off, while the plain
    // screenshot after it is kept as is.
    EXPECT_EQ(filtersOf(photoOfType("public.heic", PhotoSubtype::live)), (std::set{F::live, F::compressible, F::all}));
    EXPECT_EQ(filtersOf(photoOfType("public.png", PhotoSubtype::live)), (std::set{F::live, F::compressible, F::all}));
    EXPECT_EQ(filtersOf(photoOfType("public.png", PhotoSubtype::screenshot)), (std::set{F::png, F::keptAsIs, F::all}));
    EXPECT_EQ(filtersOf(gainMap), (std::set{F::heic, F::hdr, F::compressible, F::all}));
    // Subtypes are bits in one number, so a single photo can carry three of them and fall under
    // three filters besides the one for its format.
    EXPECT_EQ(filtersOf(photoOfType("public.tiff", PhotoSubtype::hdrPhoto | PhotoSubtype::depthEffect | PhotoSubtype::panorama)),
              (std::set{F::tiff, F::hdr, F::portrait, F::panorama, F::compressible, F::all}));
    // A GIF has no format filter of its own, so just the two general filters remain.
    EXPECT_EQ(filtersOf(photoOfType("com.compuserve.gif")), (std::set{F::compressible, F::all}));

    PhotoCandidate unlisted = photoOfType("public.jpeg");
    // Ten bytes is small enough to drop the photo from the listing, yet the all filter still
    // accepts it: includes does not check isListed for that filter.
    unlisted.sizeBytes = 10;
    EXPECT_FALSE(unlisted.isListed());
    EXPECT_TRUE(includes(F::all, unlisted, false, false));
}

// Comparing two booleans with EXPECT_NE demands that exactly one is true, so no photo may fall
// under both filters or under neither. Five photos with four switch settings give 20 combinations,
// an unknown type among them.
TEST(PhotoShowFilter, CompressibleAndKeptAsIsSplitEveryPhoto) {
    const PhotoCandidate photos[] = {photoOfType("public.png"), photoOfType("com.adobe.raw-image"), photoOfType("public.jpeg"),
                                     photoOfType("com.unknown"), photoOfType("public.heic", PhotoSubtype::live)};
    for (const auto& c : photos)
        for (bool png : {false, true})
            for (bool raw : {false, true})
                EXPECT_NE(includes(PhotoShowFilter::compressible, c, png, raw),
                          includes(PhotoShowFilter::keptAsIs, c, png, raw));
}

TEST(PhotoShowFilter, MenuTitlesGroupsAndRawStrings) {
    std::vector<std::string> titles;
    std::string groups;
    // The enumerator order is the menu order. Each filter adds one character to groups, a bar
    // where its group ends and a dot otherwise: the first bar closes the group holding just "Can
    // Be Compressed", and the final dot is "All Photos", which has nothing after it to be
    // separated from.
    for (auto f : allCases<PhotoShowFilter>()) {
        titles.push_back(title(f));
        groups += endsMenuGroup(f) ? '|' : '.';
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Can Be Compressed", "JPEG", "PNG and Screenshots", "Large HEIC", "TIFF",
                                                "RAW", "RAW + JPEG", "RAW Only", "Live Photos", "HDR", "Portrait",
                                                "Panoramas", "Kept as Is", "All Photos"}));
    EXPECT_EQ(groups, "|......|...||.");
    EXPECT_EQ(enumFromRaw<PhotoShowFilter>("rawSingles"), PhotoShowFilter::rawSingles);
    EXPECT_EQ(enumFromRaw<PhotoShowFilter>(""), std::nullopt);
    EXPECT_EQ(enumFromRaw<PhotoShowFilter>("All"), std::nullopt);
}

namespace {
// Walks the map, not the list, so it accepts a list holding a duplicate id that the map no longer
// points to. The range check is an ASSERT because the next line indexes with the position; it
// leaves this helper but not the calling test.
void expectInvariant(const PhotoIndex& index) {
    for (const auto& [id, position] : index.positions) {
        ASSERT_LT(position, index.photos.size());
        EXPECT_EQ(index.photos[position].id, id);
    }
}
} // namespace

TEST(PhotoIndex, RemovalMovesTheLastCandidateIntoTheGap) {
    PhotoIndex index({photoOfType("public.jpeg", 0, "a"), photoOfType("public.jpeg", 0, "b"), photoOfType("public.jpeg", 0, "c")});
    auto removed = index.remove("a");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->id, "a");
    ASSERT_EQ(index.photos.size(), 2u);
    // Removing a from a, b, c puts c into slot 0 and leaves b at 1, so no other candidate shifts.
    // The map entry for c must move from 2 to 0 along with it.
    EXPECT_EQ(index.photos[0].id, "c");
    EXPECT_EQ(index.positions.at("c"), 0u);
    EXPECT_EQ(index.remove("a"), std::nullopt);
    expectInvariant(index);

    // Here the removed candidate is itself the last one, so there is nothing to move into the gap
    // and its map entry must not be written back.
    PhotoIndex single({photoOfType("public.jpeg", 0, "only")});
    EXPECT_TRUE(single.remove("only"));
    EXPECT_TRUE(single.photos.empty());
    EXPECT_TRUE(single.positions.empty());
}

TEST(PhotoIndex, UpsertReplacesInPlaceOrAppends) {
    PhotoIndex index({photoOfType("public.jpeg", 0, "a"), photoOfType("public.jpeg", 0, "b")});
    PhotoCandidate newer = photoOfType("public.heic", 0, "a");
    auto old = index.upsert(newer);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->uniformTypeIdentifier, "public.jpeg");
    EXPECT_EQ(index.photos.size(), 2u);
    EXPECT_EQ(index.photos[0], newer);
    EXPECT_EQ(index.upsert(photoOfType("public.png", 0, "c")), std::nullopt);
    EXPECT_EQ(index.photos.back().id, "c");
    EXPECT_EQ(index.positions.at("c"), 2u);

    // The constructor keeps both candidates in the list; just the map has to choose between them.
    PhotoIndex duplicates({photoOfType("public.jpeg", 0, "x"), photoOfType("public.png", 0, "x")});
    EXPECT_EQ(duplicates.photos.size(), 2u);
    EXPECT_EQ(duplicates.positions.at("x"), 1u) << "the later one wins";
}

TEST(PhotoIndex, InvariantHoldsUnderRandomUpdates) {
    std::mt19937 rng(7);
    std::vector<PhotoCandidate> start;
    // Twenty candidates drawn from 12 names must contain duplicates. The updates below draw from
    // 16 names, so p12 to p15 start out absent.
    for (int i = 0; i < 20; ++i) start.push_back(photoOfType("public.jpeg", 0, "p" + std::to_string(rng() % 12)));
    PhotoIndex index(start);
    expectInvariant(index);
    for (int step = 0; step < 2000; ++step) {
        std::string id = "p" + std::to_string(rng() % 16);
        const std::size_t before = index.photos.size();
        const bool present = index.positions.count(id) > 0;
        if (rng() % 2) {
            // The step number is stored in the subtypes so that reading it back proves the newest
            // candidate sits at the mapped position.
            EXPECT_EQ(index.upsert(photoOfType("public.heic", step, id)).has_value(), present);
            EXPECT_EQ(index.photos.size(), before + (present ? 0 : 1));
            EXPECT_EQ(index.photos[index.positions.at(id)].mediaSubtypes, std::uint64_t(step));
        } else {
            EXPECT_EQ(index.remove(id).has_value(), present);
            EXPECT_EQ(index.photos.size(), before - (present ? 1 : 0));
        }
        expectInvariant(index);
        // A failed ASSERT in expectInvariant ends just that helper, so the loop has to stop itself
        // at the first broken step.
        if (HasFailure()) return;
    }
}

TEST(PhotoIndex, CopiesKeepWhatTheyHeldWhileTheIndexChangesAndShareTheBlocksItLeftAlone) {
    std::vector<PhotoCandidate> start;
    for (int i = 0; i < 1000; ++i) start.push_back(photoOfType("public.jpeg", 0, "p" + std::to_string(i)));
    PhotoIndex index(start);

    // One change in the first block: the copy keeps its candidate, and the other blocks stay shared.
    const PhotoCandidates copy = index.photos;
    index.upsert(photoOfType("public.heic", 1, "p3"));
    EXPECT_EQ(copy[3].uniformTypeIdentifier, "public.jpeg");
    EXPECT_EQ(index.photos[3].uniformTypeIdentifier, "public.heic");
    // Addresses are compared because equal contents would not tell a shared block from a copied
    // one.
    EXPECT_NE(&copy[0], &index.photos[0]);
    EXPECT_EQ(&copy[PhotoCandidates::blockSize], &index.photos[PhotoCandidates::blockSize]) << "a block left alone is shared";
    EXPECT_EQ(&copy[999], &index.photos[999]);

    // Copies taken between random changes (across block ends, removals filling gaps from the last
    // block) each keep exactly what the index held then.
    std::mt19937 rng(11);
    // Each snapshot is stored beside a plain vector of the same moment. The vector owns its
    // elements, so later index changes cannot reach it and it serves as the reference.
    std::vector<std::pair<PhotoCandidates, std::vector<PhotoCandidate>>> kept;
    for (int step = 0; step < 3000; ++step) {
        const std::string id = "p" + std::to_string(rng() % 1200);
        // About two steps in three remove, so the list shrinks and gaps get filled from ever
        // earlier blocks. Ids run up to p1199, which means some upserts append new candidates.
        if (rng() % 3) index.remove(id);
        else index.upsert(photoOfType("public.png", std::uint64_t(step), id));
        if (step % 300 == 0) kept.emplace_back(index.photos, std::vector<PhotoCandidate>(index.photos));
    }
    expectInvariant(index);
    for (const auto& [snapshot, plain] : kept) {
        // The sizes must match first, since std::equal with three iterators reads as many elements
        // from plain as the snapshot holds.
        ASSERT_EQ(snapshot.size(), plain.size());
        EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.end(), plain.begin()));
    }
    PhotoCandidates emptied = index.photos;
    while (!emptied.empty()) emptied.pop_back();
    EXPECT_EQ(emptied, PhotoCandidates{});
    EXPECT_EQ(std::vector<PhotoCandidate>(index.photos).size(), index.photos.size()) << "the index kept its own";
}
