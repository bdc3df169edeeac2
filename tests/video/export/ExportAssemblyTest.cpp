// Where the export's assembly works: a scratch folder of its own inside our private work folder.
#include "video/export/ExportAssembly.h"

#include "runtime/WorkFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

// Other users may read and plant files in the shared temporary folder: the export never works there,
// and its folder goes with it.
TEST(ExportAssembly, WorksInAFolderOfItsOwnInsideThePrivateWorkFolder) {
    test::TempDir cache;
    test::ScopedEnv env("XDG_CACHE_HOME", cache.path().string());
    fs::path folder;
    {
        const ExportAssembly assembly("/nonexistent/assembler", "/nonexistent/source.mov");
        folder = assembly.encodedFile().parent_path();
        EXPECT_EQ(folder.parent_path(), WorkFolder::location());
        EXPECT_TRUE(fs::is_directory(folder));
    }
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace shrinkwell
