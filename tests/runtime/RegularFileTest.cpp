#include "runtime/RegularFile.h"

#include "runtime/AtomicFile.h"
#include "runtime/Json.h"

#include "HugeClaim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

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

// A huge file in a state file's place (sparse here, so it costs no disk) is refused from its size
// alone, before any of it is read; up to the limit it reads whole.
TEST(RegularFile, AFileLargerThanItsLimitIsRefusedUnread) {
    TempDir dir;
    writeFile(dir / "small.json", "{\"a\":1}");
    writeFile(dir / "huge.json", "");
    fs::resize_file(dir / "huge.json", std::uintmax_t(8) << 30);
    EXPECT_EQ(RegularFile::read(dir / "small.json", 7), "{\"a\":1}");
    const std::vector<std::pair<fs::path, std::uint64_t>> cases{
        {dir / "small.json", 6},
        {dir / "huge.json", RegularFile::defaultMaxBytes},
    };
    for (const auto& [path, limit] : cases) {
        SCOPED_TRACE(path.filename().string());
        // Room for what is read is taken before reading: with the address space capped far below
        // the huge file's size, only a refusal from its size alone, before any read, says EFBIG.
        ScopedAddressSpaceLimit capped(std::uint64_t(1) << 30);
        try {
            RegularFile::read(path, limit);
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.error(), EFBIG) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.filename().string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(loadJsonFile(dir / "huge.json"), std::nullopt);
    EXPECT_EQ(loadJsonFile(dir / "small.json", 6), std::nullopt);
    EXPECT_EQ(loadJsonFile(dir / "small.json", 7), (Json{{"a", 1}}));
}
