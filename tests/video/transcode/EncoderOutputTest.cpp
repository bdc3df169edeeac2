// Whether an encoder run made its file: ffmpeg's exit code and the file's presence are not enough
// on their own, and a full disk is told as such whatever the exit code.
#include "video/transcode/EncoderOutput.h"

#include "Boxes.h"
#include "TestSupport.h"
#include "runtime/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Outcome = EncoderOutput::Outcome;

TEST(EncoderOutput, TellsAWholeFileFromAFullDiskAndFromAFailure) {
    // The movie box comes last here, so leaving it off gives what a run that stopped before its
    // trailer leaves behind.
    const std::string whole = test::boxes::box("ftyp", "qt  ") + test::boxes::box("mdat", "frames") + test::boxes::box("moov", test::boxes::box("mvhd", ""));
    const std::string cut = test::boxes::box("ftyp", "qt  ") + test::boxes::box("mdat", "frames"); // the trailer never came
    // Goes with exit code 0 as well as 1 in the rows: this text decides for a full disk, whatever
    // the code or the file says.
    const std::string full = "Error writing trailer of out.mov: No space left on device";
    struct Case {
        const char* name;
        int exitCode;
        std::string standardError;
        std::string file; // the output's name in the folder
        // No value means that no file is made, which is a different case from an empty one.
        std::optional<std::string> contents;
        Outcome outcome;
    };
    // A movie box is required of .mov and .mp4 names, in capitals too, while six bytes are enough
    // for a .nut file. A failing exit code outweighs a whole movie.
    const Case cases[] = {
        {"a whole movie", 0, "", "out.mov", whole, Outcome::written},
        {"a whole raw window", 0, "", "window.nut", "frames", Outcome::written},
        {"full disk, exit 0", 0, full, "out.mov", cut, Outcome::diskFull},
        {"full disk, the movie still whole", 0, full, "out.mov", whole, Outcome::diskFull},
        {"full disk, exit 1", 1, full, "out.mov", std::nullopt, Outcome::diskFull},
        {"failed", 1, "Invalid data found when processing input", "out.mov", whole, Outcome::failed},
        {"exit 0 and no file", 0, "", "out.mov", std::nullopt, Outcome::failed},
        {"exit 0 and an empty file", 0, "", "out.nut", "", Outcome::failed},
        {"exit 0 and no movie box", 0, "", "out.mov", cut, Outcome::failed},
        {"exit 0 and no movie box in an mp4", 0, "", "out.MP4", cut, Outcome::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so a row without a file cannot find one left by the row
        // before.
        test::TempDir dir;
        const fs::path file = dir / c.file;
        if (c.contents) test::writeFile(file, *c.contents);
        const ShellResult run{c.exitCode, "", c.standardError};
        EXPECT_EQ(EncoderOutput::of(run, file), c.outcome);
        try {
            // Must agree with the outcome above: it returns for a written file, throws a FileError
            // with ENOSPC for a full disk, and otherwise throws what the callback makes. Each way
            // out checks the row's outcome, so a wrong one fails.
            EncoderOutput::require(run, file, [] { return std::runtime_error("failed"); });
            EXPECT_EQ(c.outcome, Outcome::written);
        } catch (const FileError& e) {
            EXPECT_EQ(c.outcome, Outcome::diskFull);
            EXPECT_EQ(e.error(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find("Free some disk space"), std::string::npos) << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.outcome, Outcome::failed);
            EXPECT_STREQ(e.what(), "failed");
        }
    }
}

} // namespace
} // namespace shrinkwell
