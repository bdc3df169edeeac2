/*
 * Checks that a path which is not a regular file is refused with a fixed message, and without
 * hanging on a pipe that nobody writes to. A table pairs a label with a call that opens a path,
 * and a helper turns the outcome of such a call into text. The test runs each table entry over a
 * pipe, a link to a device, a folder and a missing name. The frame grab is checked apart from the
 * table, because it answers with no value instead of an exception.
 */
#include "TestSupport.h"
#include "platform/media/FrameGrab.h"
#include "platform/media/FrameTimes.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MovieReader.h"
#include "platform/media/PlayerDecoder.h"

#include <gtest/gtest.h>

#include <functional>

namespace shrinkwell::media {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Every way the program opens a video by name: checks and durations, readers, players, frame times.
struct Opener {
    const char* name;
    std::function<void(const fs::path&)> open;
};

const std::vector<Opener>& openers() {
    static const std::vector<Opener> all = {
        {"MediaAsset::open", [](const fs::path& file) { MediaAsset::open(file); }},
        {"MovieReader::open", [](const fs::path& file) { MovieReader::open(file); }},
        {"PlayerDecoder", [](const fs::path& file) { PlayerDecoder(file, {}, {}); }},
        {"firstFrameAtOrAfter", [](const fs::path& file) { firstFrameAtOrAfter(file, 0); }},
        {"openInput", [](const fs::path& file) { openInput(file); }},
    };
    return all;
}

// Only MediaError becomes text; another exception type would escape and fail the test. A
// successful open yields "opened", which matches none of the expected messages.
std::string openingError(const Opener& opener, const fs::path& file) {
    try {
        opener.open(file);
    } catch (const MediaError& e) {
        return e.what();
    }
    return "opened";
}

TEST(MediaInput, PipesDevicesAndFoldersNamedLikeVideosAreRefusedAtOnce) {
    TempDir dir;
    fs::create_symlink("/dev/zero", dir / "device.mov");
    fs::create_directory(dir / "folder.mov");
    for (const auto& opener : openers()) {
        SCOPED_TRACE(opener.name);
        // Each opener gets a pipe path of its own, so no two of them share one.
        const fs::path fifo = dir / (std::string(opener.name) + ".mov");
        EXPECT_TRUE(test::returnsPromptlyOnFifo(fifo, [&] { EXPECT_EQ(openingError(opener, fifo), notRegularFileText); }));
        EXPECT_EQ(openingError(opener, dir / "device.mov"), notRegularFileText);
        EXPECT_EQ(openingError(opener, dir / "folder.mov"), "Is a directory");
        EXPECT_EQ(openingError(opener, dir / "missing.mov"), "No such file or directory");
    }
    // A thumbnail's frame grab gives up on such a file instead of waiting.
    EXPECT_TRUE(test::returnsPromptlyOnFifo(dir / "thumbnail.mov", [&] {
        EXPECT_EQ(FrameGrab::at(dir / "thumbnail.mov", Seconds(0), 64, Seconds(1), {}), std::nullopt);
    }));
}

} // namespace
} // namespace shrinkwell::media
