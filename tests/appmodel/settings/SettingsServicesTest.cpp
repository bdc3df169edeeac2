/*
 * Runs the settings services against real files in temporary folders and compares the exact text
 * they produce. The licence notices are listed from small folder trees and read back by label, and
 * the output folder check is given paths it can and cannot use. Clearing the cache answers through
 * a callback, so those tests pump the main queue until the answer has arrived before they look at
 * the disk or the model.
 */
#include "appmodel/settings/CacheClearing.h"
#include "appmodel/settings/OpenSourceNotices.h"
#include "appmodel/settings/OutputRootCheck.h"
#include "model/media/Format.h"

#include "../QueueingTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

// The parent folders come first because opening a stream does not create them. The stream is a
// temporary, closed at the end of its statement, so the text can be read as soon as this returns.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(OpenSourceNotices, ReadmeFirstThenTheFileManagersOrderWithSubfoldersShown) {
    test::TempDir dir;
    for (const char* name : {"x265 10.txt", "x265 2.txt", "FFmpeg/COPYING.LGPL", ".hidden", "README.txt", "b.txt"})
        writeText(dir / name, "text");
    // Plain byte order would fail here: it puts "FFmpeg" before "b.txt" (capitals sort first) and
    // "x265 10" before "x265 2" ('1' < '2'). The order expected ignores case and compares runs of
    // digits as numbers, 2 before 10.
    const std::vector<std::string> expected = {"README.txt", ".hidden", "b.txt", "FFmpeg/COPYING.LGPL", "x265 2.txt",
                                               "x265 10.txt"};
    EXPECT_EQ(OpenSourceNotices::documents(dir.path()), expected);
    EXPECT_EQ(OpenSourceNotices::label("README.txt"), "Overview, versions and sources");
    EXPECT_EQ(OpenSourceNotices::label("FFmpeg/COPYING.LGPL"), "FFmpeg \u2014 COPYING.LGPL");
    EXPECT_TRUE(OpenSourceNotices::documents(dir / "missing").empty());
}

TEST(OpenSourceNotices, LibrariesFollowTheToolNoticesAndAMissingTextSaysSo) {
    test::TempDir dir;
    writeText(dir / "Licenses" / "README.txt", "tools");
    writeText(dir / "doc" / "libheif1" / "copyright", "heif licence");
    // The bytes 0xff and 0xfe never occur in UTF-8. Such a text is present but unreadable and
    // gives an empty string, while a missing one, like SQLite's below, gives a sentence.
    writeText(dir / "doc" / "libvips42" / "copyright", std::string("bad \xff\xfe bytes"));
    writeText(dir / "vmaf" / "LICENSE", "BSD+Patent");
    const auto notices = OpenSourceNotices::all(dir / "Licenses", dir / "doc", dir / "vmaf");
    ASSERT_GT(notices.size(), 3u);
    EXPECT_EQ(notices.front().id, "README.txt");
    // ASSERT macros return void and cannot be used in a lambda that returns a value. An unknown
    // label is therefore recorded as a failure and an empty notice keeps the test going.
    auto find = [&](const std::string& label) {
        for (const auto& notice : notices)
            if (notice.label == label) return notice;
        ADD_FAILURE() << "no notice " << label;
        return OpenSourceNotice{};
    };
    EXPECT_EQ(OpenSourceNotices::contents(find("libheif")), "heif licence");
    EXPECT_EQ(OpenSourceNotices::contents(find("libvips")), "") << "not UTF-8";
    EXPECT_EQ(OpenSourceNotices::contents(find("VMAF models (vmaf_v0.6.1, vmaf_4k_v0.6.1)")), "BSD+Patent");
    EXPECT_EQ(OpenSourceNotices::contents(find("SQLite")), "The licence text of SQLite is not available on this system.");
}

TEST(OutputRootCheck, AWritableFolderIsMadeAndAnUnwritableOneRefusedAtOnce) {
    test::TempDir dir;
    // The check creates the folder together with its missing parent "new"; nullopt means there is
    // no problem.
    EXPECT_EQ(OutputRootCheck::problem(dir / "new" / "Pressbloom"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(dir / "new" / "Pressbloom"));
    EXPECT_TRUE(fs::is_empty(dir / "new" / "Pressbloom")) << "the check leaves nothing behind";

    // A regular file can neither serve as the folder nor hold one below it, whatever the user's
    // rights.
    writeText(dir / "file", "x");
    EXPECT_TRUE(OutputRootCheck::problem(dir / "file"));
    EXPECT_TRUE(OutputRootCheck::problem(dir / "file" / "below"));
    EXPECT_TRUE(OutputRootCheck::problem("relative/folder"));
}

TEST(OutputRootCheck, AFolderWithoutWriteAccessIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::TempDir dir;
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const auto refused = OutputRootCheck::problem(dir / "locked");
    // Access is restored before the assertion, because a failed ASSERT_TRUE leaves the test at
    // once and would skip this line.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("cannot be written"), std::string::npos) << *refused;
}

TEST(CacheClearing, EverythingGoesAndWhatCouldNotBeRemovedIsNamed) {
    test::QueueingModel h;
    test::TempDir thumbs;
    writeText(thumbs / "Thumbnails" / "a.jpg", "jpeg");
    bool forgot = false;
    // The outer optional tells whether the callback has run, the inner one holds the problem. With
    // a single optional, success (nullopt) would look the same as no answer yet.
    std::optional<std::optional<std::string>> answer;
    CacheClearing::clear(*h.model, thumbs / "Thumbnails", [&] { forgot = true; },
                         [&](std::optional<std::string> problem) { answer = std::move(problem); });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(forgot);
    EXPECT_FALSE(fs::exists(thumbs / "Thumbnails"));
    EXPECT_TRUE(h.model->estimates().estimates().empty());

    // A flag is true when that part was removed. With false, true, false the first and third parts
    // are named, and the middle one stays out of the sentence.
    EXPECT_EQ(CacheClearing::problem(true, true, true, "/s"), std::nullopt);
    EXPECT_EQ(*CacheClearing::problem(false, true, false, "/s"),
              "Some cached data could not be removed: the scan results and the thumbnails. Check that you can "
              "write to /s and to your cache folder, then clear the cache again.");
}

TEST(CacheClearing, AScanCacheThatCannotBeDeletedIsReported) {
    test::QueueingModel h;
    h.model->cacheStore().status(); // read once: from now on memory is the truth
    // A folder with something in it stands where the cache file should be: no one can delete it.
    writeText(h.model->storageDirectory() / "scan-cache.json" / "inside", "{}");
    std::optional<std::optional<std::string>> answer;
    CacheClearing::clear(*h.model, h.folder / "thumbs", {}, [&](auto problem) { answer = std::move(problem); });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return answer.has_value(); }));
    // This tests the inner optional: the answer has to carry a problem before **answer may be
    // read.
    ASSERT_TRUE(*answer);
    EXPECT_NE((*answer)->find("the scan results"), std::string::npos) << **answer;
}

// One clip, one profile and one estimate are counted in the singular.
TEST(CacheClearing, StoredDataLinesCountInWords) {
    EXPECT_EQ(CacheClearing::lastScan(std::nullopt, 3), "Never");
    const auto scanned = dateFromUnixSeconds(1'700'000'000);
    // The expected text is built with the same formatter, so the test does not depend on the time
    // zone or locale of the machine.
    const std::string when = Format::abbreviatedDateTime(scanned) + " \u00b7 ";
    EXPECT_EQ(CacheClearing::lastScan(scanned, 1), when + "1 clip");
    EXPECT_EQ(CacheClearing::lastScan(scanned, 1234), when + Format::localeNumber(1234) + " clips");
    EXPECT_EQ(CacheClearing::cachedData(1, 1), "1 colour profile, 1 estimate and thumbnails.");
    EXPECT_EQ(CacheClearing::cachedData(0, 2), "0 colour profiles, 2 estimates and thumbnails.");
}

} // namespace
} // namespace shrinkwell
