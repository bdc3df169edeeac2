/*
 * Checks which of a video's resource types is the one to compress, which types go along as
 * companions, and how a file name is marked as edited.
 */
#include "model/media/VideoOriginalFiles.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(VideoOriginalFiles, CompressedAndCompanionTypes) {
    using V = std::vector<int>;
    // Type 6 goes before type 2, and without either there is no result. 2 is a companion of 6, but
    // not the other way round.
    EXPECT_EQ(VideoOriginalFiles::compressedType(V{2, 6}), 6);
    EXPECT_EQ(VideoOriginalFiles::compressedType(V{6}), 6);
    EXPECT_EQ(VideoOriginalFiles::compressedType(V{2, 3}), 2);
    EXPECT_EQ(VideoOriginalFiles::compressedType(V{1}), std::nullopt);
    EXPECT_EQ(VideoOriginalFiles::compressedType(V{}), std::nullopt);

    EXPECT_EQ(VideoOriginalFiles::companionTypes(V{2, 6}, 6), V{2});
    EXPECT_EQ(VideoOriginalFiles::companionTypes(V{6}, 6), V{});
    EXPECT_EQ(VideoOriginalFiles::companionTypes(V{2, 6}, 2), V{});
}

TEST(VideoOriginalFiles, EditedNames) {
    // The mark is a ".edited" part before the extension, found regardless of case, so marking
    // twice changes nothing. In "edited.mov" the word is the name itself, so the mark is added.
    const std::pair<const char*, const char*> names[] = {
        {"IMG_0001.MOV", "IMG_0001.edited.MOV"},
        {"IMG_0001", "IMG_0001.edited"},
        {"IMG_0001.edited.MOV", "IMG_0001.edited.MOV"},
        {"IMG_0001.Edited.mov", "IMG_0001.Edited.mov"},
        {"clip.EDITED.mov", "clip.EDITED.mov"},
        {"edited.mov", "edited.edited.mov"},
    };
    for (auto [name, edited] : names) EXPECT_EQ(VideoOriginalFiles::editedName(name), edited) << name;
    EXPECT_TRUE(VideoOriginalFiles::isEdited("IMG_0001.edited.MOV"));
    EXPECT_FALSE(VideoOriginalFiles::isEdited("edited.mov"));
    EXPECT_FALSE(VideoOriginalFiles::isEdited("IMG_0001.MOV"));
}
