// The shrinkwell-mp4box command line: the accepted forms, and one clear line for anything else.
#include "platform/mp4/Mp4BoxCommand.h"

#include "SyntheticMovie.h"
#include "TestSupport.h"
#include "platform/mp4/MovieStructure.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Mp4BoxCommand::parse returns one of three actions in a variant. std::get throws when the
// arguments were taken for another form, so each call also checks which form was recognised.
TEST(Mp4BoxCommand, ReadsTheThreeForms) {
    auto add = Mp4BoxCommand::parse({"-noprog", "-add", "/tmp/a#b.mov#trackID=1:dvp=8.hlg2100", "-add",
                                     "/tmp/src.mov#trackID=12:keep_refs", "-new", "/tmp/out.mov"});
    const auto& a = std::get<Mp4BoxCommand::Assemble>(add.action);
    ASSERT_EQ(a.tracks.size(), 2u);
    // The path contains a '#' of its own, so splitting at the first one would give the file
    // "/tmp/a" and an unreadable track.
    EXPECT_EQ(a.tracks[0].file, "/tmp/a#b.mov"); // the last '#' starts the track
    EXPECT_EQ(a.tracks[0].trackID, 1);
    EXPECT_EQ(a.tracks[0].dolbyVision, MovieAssembler::DolbyVision::profile8HLG);
    // Without keep_refs, references are dropped; the second track asks for them. Options belong to
    // the one track whose argument carries them.
    EXPECT_EQ(a.tracks[0].references, MovieAssembler::References::drop);
    EXPECT_EQ(a.tracks[1].trackID, 12);
    EXPECT_EQ(a.tracks[1].references, MovieAssembler::References::keep);
    EXPECT_EQ(a.destination, "/tmp/out.mov");

    // The three parts are the track that refers, the reference type and the track referred to, so
    // 1:vmap:3 is stored on track 1 and points at 3.
    auto ref = std::get<Mp4BoxCommand::Reference>(Mp4BoxCommand::parse({"-noprog", "-ref", "1:vmap:3", "m.mov"}).action);
    EXPECT_EQ(ref.from, 1);
    EXPECT_EQ(ref.type, "vmap");
    EXPECT_EQ(ref.to, 3);
    EXPECT_EQ(ref.movie, "m.mov");

    auto cut = std::get<Mp4BoxCommand::Split>(Mp4BoxCommand::parse({"-noprog", "-splitx", "12.500:17.500", "in.mov", "-out", "seg.mov"}).action);
    EXPECT_DOUBLE_EQ(cut.start, 12.5);
    EXPECT_DOUBLE_EQ(cut.end, 17.5);
    EXPECT_EQ(cut.source, "in.mov");
    EXPECT_EQ(cut.destination, "seg.mov");
}

TEST(Mp4BoxCommand, RefusesEverythingElseWithOneSentence) {
    struct Case {
        Args args;
        // Holds the message up to its semicolon. The usage text that follows is the same for each
        // case and is added in the comparison.
        std::string start;
    };
    // The cases separate a value that cannot be read from one that reads but makes no sense:
    // trackID=x is not a number, while trackID=0 is a number out of range. In the same way a:2 is
    // malformed, while 5:2 is well formed but runs backwards.
    for (const auto& c : std::vector<Case>{
             {{}, "Nothing to do was given"},
             {{"-add", "a.mov#trackID=1"}, "No new movie was named with -new"},
             {{"-new", "o.mov"}, "No track was given with -add"},
             {{"-add", "a.mov", "-new", "o.mov"}, "The track “a.mov” does not read FILE#trackID=N"},
             {{"-add", "a.mov#trackID=x", "-new", "o.mov"}, "The track number in “a.mov#trackID=x” is not a whole number"},
             {{"-add", "a.mov#trackID=0", "-new", "o.mov"}, "The track number in “a.mov#trackID=0” is out of range"},
             {{"-add", "a.mov#trackID=1:lang=en", "-new", "o.mov"}, "The track option “lang=en” is not supported (only dvp=8.hlg2100 and keep_refs are)"},
             {{"-add", "a.mov#trackID=1", "-new", "o.mov", "-new", "p.mov"}, "The option -new was given twice"},
             {{"-add", "a.mov#trackID=1", "-cat", "b.mov"}, "The option “-cat” is not supported"},
             {{"-add"}, "The option “-add” needs a value"},
             {{"-ref", "1:vmap", "m.mov"}, "The reference “1:vmap” does not read V:vmap:D"},
             {{"-ref", "1:vmap:2"}, "The option -ref takes a reference and one movie"},
             {{"-splitx", "5:2", "in.mov", "-out", "o.mov"}, "The stretch “5:2” ends before it starts"},
             {{"-splitx", "a:2", "in.mov", "-out", "o.mov"}, "The stretch “a:2” does not read START:END in seconds"},
             {{"-splitx", "1:2", "in.mov", "o.mov"}, "The option -splitx takes a stretch, one movie and -out DEST"},
         }) {
        SCOPED_TRACE(c.start);
        try {
            Mp4BoxCommand::parse(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            std::string text = e.what();
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test. The message may go on after the part checked here.
            EXPECT_EQ(text.rfind(c.start + "; use -add FILE#trackID=N", 0), 0u) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos);
        }
    }
}

// Runs the installed program; returns its exit status and standard error.
std::pair<int, std::string> runProgram(const std::string& arguments) {
    auto program = test::bundledProgram("shrinkwell-mp4box");
    std::string err;
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone is discarded. Reversed, both would be lost. The arguments pass through
    // a shell, so callers must put quotes around paths.
    FILE* pipe = ::popen(("'" + program.string() + "' " + arguments + " 2>&1 >/dev/null").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) err.append(buffer, n);
    // pclose returns a wait status, not an exit code. A program ended by a signal has no exit code
    // and is reported as -1, which matches none of the expected results.
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(Mp4BoxCommand, TheProgramRunsFromTheToolFolder) {
    test::TempDir dir;
    using namespace test::boxes;
    test::SyntheticMovie m;
    // The source tracks are numbered 3 and 4, while the reference step below addresses 1 and 2 in
    // the new movie. This shows that the IDs in the output do not have to be those of the source.
    m.tracks.push_back({.id = 3, .handler = "vide", .sampleEntry = visualEntry("hvc1", hvcC(3)), .samples = {"a", "b"}});
    m.tracks.push_back({.id = 4, .handler = "auxv", .sampleEntry = visualEntry("hvc1", hvcC(3)), .samples = {"c", "d"}});
    test::writeFile(dir / "in.mov", m.file());
    auto in = (dir / "in.mov").string(), out = (dir / "out.mov").string();

    auto [status, err] = runProgram("-noprog -add '" + in + "#trackID=3' -add '" + in + "#trackID=4' -new '" + out + "'");
    EXPECT_EQ(status, 0) << err;
    // The -ref form names no destination: it changes the movie written by the step before, so the
    // two runs must stay in this order.
    std::tie(status, err) = runProgram("-noprog -ref 1:vmap:2 '" + out + "'");
    EXPECT_EQ(status, 0) << err;
    auto tracks = MovieStructure::tracks(out);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].references, (std::map<std::string, std::vector<std::int64_t>>{{"vmap", {2}}}));

    // The source has no track 9, so the run must end with status 1.
    std::tie(status, err) = runProgram("-add '" + in + "#trackID=9' -new '" + out + "'");
    EXPECT_EQ(status, 1);
    // The whole error output is compared, so a second line or the full path in place of the file
    // name would fail.
    EXPECT_EQ(err, "“in.mov” has no track 9; check the track number.\n");
}

} // namespace
} // namespace shrinkwell
