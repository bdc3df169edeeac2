/*
 * Pins which photos are drawn as samples from each estimate group, and in what order. samples
 * sorts the items into groups, shuffles one group after another in the order of their raw names,
 * and keeps the first of each up to the limit. The groups share one generator, so a change in one
 * can alter the draws of those after it, which the tests show by adding a single photo.
 */
#include "model/photos/PhotoSampleChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace shrinkwell;
using namespace shrinkwell::PhotoEstimator;
using G = PhotoEstimateGroup;

namespace {

using Item = std::pair<std::optional<G>, std::string>;

// A fresh generator with the same seed makes each call independent of the ones before. A group
// with an empty list would leave no entry in the result.
std::map<G, std::vector<std::string>> chosen(const std::vector<Item>& items, std::size_t limit) {
    SeededGenerator generator(samplingSeed);
    auto byGroup = samples(items, [](const Item& item) { return item.first; }, limit, generator);
    std::map<G, std::vector<std::string>> names;
    for (const auto& [group, list] : byGroup)
        for (const auto& item : list) names[group].push_back(item.second);
    return names;
}

// jpegSmall is listed before heic, though heic draws first, so the order of the list does not
// match the order of the draws.
std::vector<Item> library() {
    std::vector<Item> items;
    for (int i = 0; i < 5; ++i) items.push_back({G::jpegSmall, "j" + std::to_string(i)});
    for (int i = 0; i < 3; ++i) items.push_back({G::heic, "h" + std::to_string(i)});
    items.push_back({std::nullopt, "gif"});
    for (int i = 0; i < 4; ++i) items.push_back({G::png, "p" + std::to_string(i)});
    return items;
}

} // namespace

TEST(PhotoSampleChoice, TheSeedIsPBSAMPLEAndGroupsDrawInRawNameOrder) {
    // The orders expected in the tests below depend on this seed.
    EXPECT_EQ(samplingSeed, 0x504253414D504C45ull);
    EXPECT_EQ(groupsByRawName(), (std::vector{G::heic, G::jpegLarge, G::jpegMedium, G::jpegSmall, G::livePhoto, G::png,
                                              G::raw, G::tiff}));
}

// Expected orders come from an independent implementation of the same draws.
TEST(PhotoSampleChoice, ShufflesEachGroupDrawForDraw) {
    const std::map<G, std::vector<std::string>> expected{
        {G::heic, {"h2", "h0", "h1"}}, {G::jpegSmall, {"j3", "j0", "j4", "j2", "j1"}}, {G::png, {"p3", "p1", "p2", "p0"}}};
    EXPECT_EQ(chosen(library(), 36), expected);
    EXPECT_EQ(chosen(library(), 36), expected) << "the same list gives the same samples";
    // The limit cuts after the shuffle: jpegSmall keeps the first three of its five, and png, next
    // in line, still draws as before.
    EXPECT_EQ(chosen(library(), 3), (std::map<G, std::vector<std::string>>{
                                        {G::heic, {"h2", "h0", "h1"}}, {G::jpegSmall, {"j3", "j0", "j4"}}, {G::png, {"p3", "p1", "p2"}}}));
    EXPECT_TRUE(chosen({{std::nullopt, "gif"}}, 36).empty());
}

TEST(PhotoSampleChoice, OnlyAGroupWithMoreThanOnePhotoMovesTheLaterGroupsDraws) {
    auto withLive = library();
    withLive.push_back({G::livePhoto, "l0"}); // a group of one takes no draw
    auto unchanged = chosen(library(), 36);
    unchanged[G::livePhoto] = {"l0"};
    // png sorts after livePhoto, so its unchanged order is what shows that no draw was taken.
    EXPECT_EQ(chosen(withLive, 36), unchanged);

    auto withHeic = library();
    withHeic.push_back({G::heic, "h3"}); // heic sorts first: every later group draws differently
    EXPECT_EQ(chosen(withHeic, 36), (std::map<G, std::vector<std::string>>{{G::heic, {"h3", "h2", "h0", "h1"}},
                                                                           {G::jpegSmall, {"j3", "j4", "j0", "j1", "j2"}},
                                                                           {G::png, {"p1", "p2", "p0", "p3"}}}));
}

TEST(PhotoSampleChoice, KeepsAtMostTheLimitOfALargeGroup) {
    std::vector<Item> raws;
    for (int i = 0; i < 40; ++i) raws.push_back({G::raw, "r" + std::to_string(i)});
    auto kept = chosen(raws, 36)[G::raw];
    // The size must hold before the lines below reach for the first four names and the last.
    ASSERT_EQ(kept.size(), 36u);
    EXPECT_EQ(std::vector(kept.begin(), kept.begin() + 4), (std::vector<std::string>{"r35", "r21", "r27", "r28"}));
    EXPECT_EQ(kept.back(), "r30");
}
