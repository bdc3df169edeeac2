// Reaching an item an untrusted record names inside one folder, and removing only the very item found.
#include "runtime/BeneathFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

// Between the look and the removal someone may put another item at the name (a user's file, or a
// folder of theirs): the removal leaves it, and takes the item found only while it is still there.
TEST(BeneathFolder, ARemovalTakesOnlyTheItemFoundNeverOneAtItsNameSince) {
    TempDir dir;
    const fs::path folder = dir / "Temp";
    for (const bool isFolder : {false, true}) {
        SCOPED_TRACE(isFolder ? "a folder" : "a file");
        const fs::path item = folder / (isFolder ? "export-work" : "work.tmp");
        const auto make = [&](const fs::path& path, const std::string& text) {
            if (isFolder) writeFile(path / "inside.txt", text);
            else writeFile(path, text);
        };
        const auto text = [&](const fs::path& path) { return readFile(isFolder ? path / "inside.txt" : path); };
        make(item, "ours");
        const BeneathFolder beneath(folder);
        BeneathFolder::Item found;
        ASSERT_EQ(beneath.find(item, found), BeneathFolder::Reach::found);

        // The user's item takes the name while ours still exists elsewhere, so it cannot share its inode.
        const fs::path aside = folder / "aside";
        fs::rename(item, aside);
        make(item, "the user's");
        EXPECT_FALSE(BeneathFolder::remove(found));
        EXPECT_EQ(text(item), "the user's");

        fs::remove_all(item);
        fs::rename(aside, item);
        EXPECT_TRUE(BeneathFolder::remove(found));
        EXPECT_FALSE(fs::exists(item));
    }
}
