/*
 * Checks how planned originals become a folder tree and how a layout turns into example paths and
 * name titles. The first two tests hand ready-made plans to TreeRow::rows and compare the flat,
 * depth-first list of rows; the later ones start from a layout and the demo samples, so the
 * numbering of equal names is covered as well. Applying a preset returns a changed layout and
 * leaves the one passed in as it was, which lets the tests compare both afterwards.
 */
#include "appmodel/layout/OriginalsPreview.h"
#include "appmodel/layout/OriginalsSamples.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using K = OriginalFacts::Kind;

// Folders run from the outermost inward, each one level below the one before; the files are
// siblings in the last folder. Of the facts only the kind is set.
OriginalsLayout::Planned planned(std::vector<std::string> folders, std::vector<std::string> files, K kind) {
    OriginalsLayout::Planned p;
    p.folders = std::move(folders);
    p.files = std::move(files);
    p.facts.kind = kind;
    return p;
}

std::vector<std::string> titles(const std::vector<TreeRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.title);
    return out;
}

TEST(OriginalsPreview, TreeListsFoldersSortedBeforeFilesWithTheirSymbols) {
    // The later year is passed first, so the expected order can only come from sorting.
    auto rows = TreeRow::rows({planned({"2026", "2026-07"}, {"IMG_4521.HEIC", "IMG_4521.MOV"}, K::livePhoto),
                               planned({"2025", "2025-03"}, {"DSC_5035.NEF"}, K::photo)});
    struct Row {
        const char* title;
        const char* id;
        int depth;
        const char* symbol;
    };
    // An id is the full path from the root, and a folder's ends in a slash: "/2025/" plus
    // "2025-03/" gives "/2025/2025-03/". A file and a folder of one name under the same parent
    // therefore get different ids.
    const Row expected[] = {
        {"Originals", "/", 0, "folder.fill"},
        {"2025", "/2025/", 1, "folder.fill"},
        {"2025-03", "/2025/2025-03/", 2, "folder.fill"},
        {"DSC_5035.NEF", "/2025/2025-03/DSC_5035.NEF", 3, "photo"},
        {"2026", "/2026/", 1, "folder.fill"},
        {"2026-07", "/2026/2026-07/", 2, "folder.fill"},
        {"IMG_4521.HEIC", "/2026/2026-07/IMG_4521.HEIC", 3, "livephoto"},
        {"IMG_4521.MOV", "/2026/2026-07/IMG_4521.MOV", 3, "film"},
    };
    // Stops here on a wrong count, since the loop would otherwise read past the end of expected.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(rows[i].title, expected[i].title);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].depth, expected[i].depth);
        EXPECT_EQ(rows[i].symbol(), expected[i].symbol);
    }
    EXPECT_TRUE(rows[7].isPairVideo);
}

TEST(OriginalsPreview, FoldersSortAsAFileManagerDoesAndFilesKeepSampleOrder) {
    // Folder "10" is planned twice and must give one row holding both files in plan order. Numbers
    // compare by value, so 2 and 9 come before 10, and files without a folder follow all folders.
    auto rows = TreeRow::rows({planned({"10"}, {"z.jpg"}, K::photo), planned({"9"}, {"a.jpg"}, K::photo),
                               planned({"2"}, {}, K::photo), planned({"b"}, {}, K::photo), planned({"A"}, {}, K::photo),
                               planned({}, {"y.jpg", "x.jpg"}, K::photo), planned({"10"}, {"b.jpg"}, K::photo)});
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"Originals", "2", "9", "a.jpg", "10", "z.jpg", "b.jpg", "A", "b",
                                                      "y.jpg", "x.jpg"}));
    // A RAW and JPEG pair is not a Live Photo: both halves keep the photo symbol.
    auto pair = TreeRow::rows({planned({}, {"a.NEF", "a.JPG"}, K::photo)});
    // Row 0 is the root and row 1 the NEF, so row 2 is the JPEG half.
    EXPECT_EQ(pair[2].symbol(), "photo");
    // The root row is there even when nothing is planned.
    EXPECT_EQ(TreeRow::rows({}).size(), 1u);
}

TEST(OriginalsPreview, PlansTheDemoSetLikeTheStore) {
    OriginalsLayout oneFolder = OriginalsLayout::standard();
    oneFolder.usesFolders = false;
    // The bare original name, together with one shared folder, is what lets two samples collide.
    oneFolder.name = NameTemplate("{name}");
    auto rows = OriginalsPreview::tree(oneFolder, OriginalsSamples::demo());
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].depth, 1) << rows[i].title;
    // The two IMG_0001 originals land in one folder: the second is numbered.
    EXPECT_EQ(rows[5].title, "IMG_0001.HEIC");
    // The number goes before the extension and starts at 2; the first file keeps its plain name.
    EXPECT_EQ(rows[6].title, "IMG_0001 2.HEIC");

    // The preset turns folders back on but carries the "{name}" template over, so the example file
    // is still named IMG_4521.HEIC.
    auto layout = OriginalsPreview::applying(OriginalsLayout::FolderPreset::yearMonth, oneFolder);
    EXPECT_EQ(OriginalsPreview::examplePath(layout, OriginalsSamples::demo()),
              (std::vector<std::string>{"Originals", "2026", "2026-07", "IMG_4521.HEIC"}));
    EXPECT_EQ(OriginalsPreview::examplePath(oneFolder, OriginalsSamples::demo()),
              (std::vector<std::string>{"Originals", "IMG_4521.HEIC"}));
    // Without a sample there is no path at all, not even the root.
    EXPECT_TRUE(OriginalsPreview::examplePath(layout, {}).empty());
    // Gives one line for each file of the sample, whereas examplePath shows just the first.
    EXPECT_EQ(OriginalsPreview::pathLines(layout, OriginalsSamples::demo()[0]),
              (std::vector<std::string>{"Originals/2026/2026-07/IMG_4521.HEIC", "Originals/2026/2026-07/IMG_4521.MOV"}));
}

TEST(OriginalsPreview, PresetsChangeOnlyTheFoldersAndNamesFallBackToCustom) {
    using P = OriginalsLayout::FolderPreset;
    OriginalsLayout layout = OriginalsLayout::standard();
    layout.name = NameTemplate("{date} {name}");
    auto one = OriginalsPreview::applying(P::oneFolder, OriginalsPreview::applying(P::cameraYear, layout));
    EXPECT_FALSE(one.usesFolders);
    EXPECT_EQ(one.folders, folders(P::cameraYear)); // kept for the next preset
    // The stored folders still equal the camera and year preset, so usesFolders has to be looked
    // at before the folder list.
    EXPECT_EQ(one.folderPreset(), P::oneFolder);
    auto days = OriginalsPreview::applying(P::yearMonthDay, one);
    EXPECT_TRUE(days.usesFolders);
    EXPECT_EQ(days.folderPreset(), P::yearMonthDay);
    EXPECT_EQ(days.name, layout.name);
    EXPECT_EQ(OriginalsPreview::nameTitle(days), "Date and Original Name");
    // Just the separator differs from the template above, which is enough to lose the named title.
    days.name = NameTemplate("{date}_{name}");
    EXPECT_EQ(OriginalsPreview::nameTitle(days), "Custom");
}

} // namespace
} // namespace shrinkwell
