// The output name under each collision policy.
#include "jobs/OutputPlanner.h"

#include "runtime/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

using namespace shrinkwell;
namespace fs = std::filesystem;
using OutputPlanner::Decision;

namespace {

// The set is moved into the closure, so the returned predicate owns its names and stays valid
// after the argument is gone. It compares the file name alone and ignores the folder, so a listed
// name counts as taken wherever the planner asks about it.
OutputPlanner::Exists existing(std::set<std::string> names) {
    return [names = std::move(names)](const fs::path& p) { return names.count(p.filename().string()) > 0; };
}

} // namespace

TEST(OutputPlanner, DecidesByPolicyWhenTheNameIsTaken) {
    const fs::path folder = "/out";
    struct Case {
        const char* label;
        const char* wanted;
        std::set<std::string> taken;
        CollisionPolicy policy;
        Decision expected;
    };
    // Numbers start at 2, as the wanted name itself counts as the first, and they go before the
    // last extension: with a.b.mov taken the result is "a.b 2.mov", not "a 2.b.mov". A skip
    // carries the path of the file that is in the way. The partial in the first row does not block
    // clip.mov, because the wanted name is tested as it stands.
    const Case cases[] = {
        {"free name, any policy, even with a partial", "clip.mov", {"clip.partial.mov"}, CollisionPolicy::skip,
         Decision::write(folder / "clip.mov")},
        {"free name, unique", "clip.mov", {}, CollisionPolicy::uniqueName, Decision::write(folder / "clip.mov")},
        {"skip names the existing file", "clip.mov", {"clip.mov"}, CollisionPolicy::skip, Decision::skip(folder / "clip.mov")},
        {"overwrite keeps the name", "clip.mov", {"clip.mov"}, CollisionPolicy::overwrite, Decision::write(folder / "clip.mov")},
        {"first free number", "clip.mov", {"clip.mov"}, CollisionPolicy::uniqueName, Decision::write(folder / "clip 2.mov")},
        {"points in the stem stay", "a.b.mov", {"a.b.mov"}, CollisionPolicy::uniqueName, Decision::write(folder / "a.b 2.mov")},
        {"no extension", "clip", {"clip"}, CollisionPolicy::uniqueName, Decision::write(folder / "clip 2")},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one bad row is reported under its label
    // and the later rows still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(OutputPlanner::resolve(folder / c.wanted, c.policy, existing(c.taken)), c.expected);
    }
}

TEST(OutputPlanner, ACopyOfSeveralFilesIsNamedWhereNoneOfThemIsTaken) {
    const fs::path folder = "/out";
    // For /out/IMG.heic this gives /out/IMG.edited.jpg and /out/IMG.AAE. It builds on the stem of
    // the path it is handed, so asked about "IMG 2.heic" it gives the names for number 2.
    const OutputPlanner::Beside beside = [](const fs::path& output) {
        auto stem = output.parent_path() / output.stem();
        return std::vector<fs::path>{stem.string() + ".edited.jpg", stem.string() + ".AAE"};
    };
    struct Case {
        const char* label;
        std::set<std::string> taken;
        CollisionPolicy policy;
        Decision expected;
    };
    // A number is free when the main name and both names beside it are free. In the third row
    // IMG.heic rules out the plain name and "IMG 2.edited.jpg" rules out 2, which leaves 3. In the
    // first row "IMG 2.AAE" does not matter, because the plain name is free and no number is
    // tried.
    const Case cases[] = {
        {"all free", {"IMG 2.AAE"}, CollisionPolicy::uniqueName, Decision::write(folder / "IMG.heic")},
        {"a file beside takes the name", {"IMG.AAE"}, CollisionPolicy::uniqueName, Decision::write(folder / "IMG 2.heic")},
        {"every file of a number counts", {"IMG.heic", "IMG 2.edited.jpg"}, CollisionPolicy::uniqueName,
         Decision::write(folder / "IMG 3.heic")},
        {"skip names the file that is there", {"IMG.edited.jpg"}, CollisionPolicy::skip, Decision::skip(folder / "IMG.edited.jpg")},
        {"skip names the main file first", {"IMG.heic", "IMG.AAE"}, CollisionPolicy::skip, Decision::skip(folder / "IMG.heic")},
        {"overwrite keeps the names", {"IMG.AAE"}, CollisionPolicy::overwrite, Decision::write(folder / "IMG.heic")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(OutputPlanner::resolve(folder / "IMG.heic", c.policy, existing(c.taken), beside), c.expected);
    }
    // The extension is swapped after the number, so the files beside share the number of the main
    // file, in the order the extensions are given.
    EXPECT_EQ(OutputPlanner::besideNames(folder / "IMG 3.mov", {".jpg", ".AAE"}),
              (std::vector<fs::path>{folder / "IMG 3.jpg", folder / "IMG 3.AAE"}));
}

TEST(OutputPlanner, AllNumbersTakenGivesARandomEightCharacterName) {
    // The one free name lies just past the numbers the planner may try. A planner that counted on
    // would return "clip 10000.mov", 14 characters instead of the 17 expected below. The random
    // name is reported as taken too, so the planner has to settle on it without a free answer.
    const auto decision = OutputPlanner::resolve("/out/clip.mov", CollisionPolicy::uniqueName, [](const fs::path& p) {
        return p.filename() != "clip 10000.mov"; // everything the planner may test is taken
    });
    ASSERT_EQ(decision.kind, Decision::Kind::write);
    const std::string name = decision.path.filename().string();
    // This has to stop the test on a mismatch, since substr(13) throws on a name shorter than 13
    // characters. The layout is 5 characters of "clip ", 8 random ones, and ".mov" from index 13.
    ASSERT_EQ(name.size(), std::string("clip XXXXXXXX.mov").size()) << name;
    EXPECT_EQ(name.substr(0, 5), "clip ");
    EXPECT_EQ(name.substr(13), ".mov");
    // The cast matters because isxdigit is undefined for negative char values. Together the two
    // conditions admit 0-9 and A-F.
    for (char c : name.substr(5, 8)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c)) << name;
}

// A run elsewhere writes its copy under a partial name of its own until it is checked; the number it
// will take is not handed out again.
TEST(OutputPlanner, ANumberARunStillWritesIsTaken) {
    struct Case {
        const char* label;
        const char* wanted;
        std::vector<std::string> files;
        std::string expected;
    };
    // What blocks a number is ".partial" before the extension, with or without an identifier in
    // front of it and whatever the extension is: "IMG 2.1A2B3C4D.partial.mov" also takes number 2
    // from a .heic.
    const Case cases[] = {
        {"a video being written", "clip.mov", {"clip.mov", "clip 2.1A2B3C4D.partial.mov"}, "clip 3.mov"},
        {"the name older versions wrote under", "clip.mov", {"clip.mov", "clip 2.partial.mov"}, "clip 3.mov"},
        {"a photo beside a video being written", "IMG.heic", {"IMG.heic", "IMG 2.1A2B3C4D.partial.mov", "IMG 3.heic"},
         "IMG 4.heic"},
        {"a finished copy with points is no partial", "clip.mov", {"clip.mov", "clip 2.1A2B3C4D.mov"}, "clip 2.mov"},
        {"a partial of the wanted name leaves it free", "clip.mov", {"clip.1A2B3C4D.partial.mov"}, "clip.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = fs::path(::testing::TempDir()) / ("planner-" + makeUuid());
        fs::create_directories(folder);
        // The temporary stream is closed at the end of the statement, so each file is on disk
        // before the planner looks.
        for (const auto& name : c.files) std::ofstream(folder / name) << "x";
        EXPECT_EQ(OutputPlanner::resolve(folder / c.wanted, CollisionPolicy::uniqueName, OutputPlanner::existsOnDisk),
                  Decision::write(folder / c.expected));
        fs::remove_all(folder);
    }
}

TEST(OutputPlanner, TheDiskTestSeesFilesFoldersAndDanglingLinks) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("planner-" + makeUuid());
    fs::create_directories(folder / "folder.mov");
    std::ofstream(folder / "clip.mov") << "x";
    // The target is not created, so a test that follows links, as fs::exists does, would call
    // link.mov free although the folder has an entry of that name.
    fs::create_symlink(folder / "gone.mov", folder / "link.mov");
    EXPECT_TRUE(OutputPlanner::existsOnDisk(folder / "clip.mov"));
    EXPECT_TRUE(OutputPlanner::existsOnDisk(folder / "folder.mov"));
    EXPECT_TRUE(OutputPlanner::existsOnDisk(folder / "link.mov"));
    EXPECT_FALSE(OutputPlanner::existsOnDisk(folder / "free.mov"));
    EXPECT_EQ(OutputPlanner::resolve(folder / "clip.mov", CollisionPolicy::uniqueName, OutputPlanner::existsOnDisk),
              Decision::write(folder / "clip 2.mov"));
    fs::remove_all(folder);
}
