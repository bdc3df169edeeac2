#include "runtime/RegularFile.h"

#include "runtime/AtomicFile.h"
#include "runtime/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

TEST(RegularFile, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    TempDir dir;
    writeFile(dir / "state.json", "{\"a\":1}");
    EXPECT_EQ(RegularFile::read(dir / "state.json"), "{\"a\":1}");
    EXPECT_EQ(loadJsonFile(dir / "state.json"), (Json{{"a", 1}}));

    auto refuses = [&](const char* name) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RegularFile::open(dir / name).valid());
        EXPECT_EQ(loadJsonFile(dir / name), std::nullopt);
        try {
            RegularFile::read(dir / name);
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    };
    // Every opening of the FIFO stays inside the bounded wait, so one that blocks fails the test.
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "fifo.json", [&] { refuses("fifo.json"); }));
    fs::create_directory(dir / "folder.json");
    fs::create_symlink("/dev/null", dir / "device.json");
    for (const auto* name : {"folder.json", "device.json", "missing.json"}) refuses(name);
}
