// The jobs' work folder: in the user's cache, private, and never a link or someone else's folder.
#include "runtime/WorkFolder.h"

#include "runtime/Error.h"
#include "runtime/Uuid.h"

#include "ReadOnlyFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using test::ScopedEnv;

class WorkFolderTest : public ::testing::Test {
protected:
    fs::path cache = fs::path(::testing::TempDir()) / ("work-folder-" + makeUuid());
    ScopedEnv env{"XDG_CACHE_HOME", cache.string()};
    void TearDown() override { fs::remove_all(cache); }
};

mode_t modeOf(const fs::path& p) {
    struct stat info {};
    ::lstat(p.c_str(), &info);
    return info.st_mode & 0777;
}

TEST_F(WorkFolderTest, IsMadePrivateInTheUsersCacheAndNeverInTheSharedTemporaryFolder) {
    EXPECT_EQ(WorkFolder::location(), cache / "Shrinkwell" / "work");
    {
        ScopedEnv unset("XDG_CACHE_HOME", std::nullopt);
        ScopedEnv home("HOME", "/srv/people/ana");
        EXPECT_EQ(WorkFolder::location(), fs::path("/srv/people/ana/.cache/Shrinkwell/work"));
    }
    const fs::path folder = WorkFolder::ensure();
    EXPECT_EQ(folder, cache / "Shrinkwell" / "work");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    // A folder left open to others (by an older version, or by hand) is closed again.
    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(WorkFolder::ensure(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(WorkFolderTest, ALinkOrAFileInItsPlaceIsRefusedWithAnInstruction) {
    const fs::path elsewhere = cache / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms(0755));
    fs::create_directories(WorkFolder::location().parent_path());
    fs::create_directory_symlink(elsewhere, WorkFolder::location());
    try {
        WorkFolder::ensure();
        FAIL() << "a link was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "The work folder “" + WorkFolder::location().string() +
                                                 "” is not a folder of its own (it is a link or a file). Remove it or "
                                                 "move it away, and Pressbloom makes a new one.");
    }
    EXPECT_EQ(modeOf(elsewhere), 0755u); // not changed through the link
    fs::remove(WorkFolder::location());
    std::ofstream(WorkFolder::location()) << "x";
    EXPECT_THROW(WorkFolder::ensure(), Error);
}

// A work folder that cannot be written (a read-only disk, an unchangeable folder) is told as such,
// not as a folder open to other users.
TEST_F(WorkFolderTest, AFolderThatCannotBeWrittenIsToldAsSuch) {
    const fs::path temp = cache / "Pressbloom" / "Temp";
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms(0755));
    test::ReadOnlyFolder readOnly(temp);
    if (!readOnly.made()) GTEST_SKIP() << readOnly.reason();
    try {
        WorkFolder::ensurePrivate(temp);
        ADD_FAILURE() << "a folder that cannot be written was accepted";
    } catch (const Error& error) {
        const std::string told = error.what();
        EXPECT_EQ(told.rfind("The work folder \u201C" + temp.string() + "\u201D cannot be written (", 0), 0u) << told;
        EXPECT_NE(told.find("Make it writable, or choose another output folder in Settings"), std::string::npos) << told;
    }
}

} // namespace
} // namespace shrinkwell
