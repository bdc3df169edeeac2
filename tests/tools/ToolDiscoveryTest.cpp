#include "StandIns.h"
#include "tools/Shell.h"
#include "tools/Toolchain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::ElementsAre;

namespace {

// The order counts: the whole list is compared, with the tool folder in front of these.
const std::vector<fs::path> systemFolders = {"/usr/local/bin", "/usr/bin", "/bin"};

// A tool folder in a temporary folder, chosen through SHRINKWELL_TOOLS_BUNDLE.
struct ToolFolder {
    // Declared before `variable`, whose initializer reads its path. Members are destroyed in
    // reverse, so the variable is released before the folder goes.
    TempDir dir;
    ScopedEnv variable{"SHRINKWELL_TOOLS_BUNDLE", dir.path().string()};
    ScopedEnv noSystem;
    // The default "1" limits the search to this folder, whatever is installed on the machine;
    // std::nullopt leaves the variable unset and lets the system folders in.
    explicit ToolFolder(std::optional<std::string> noSystemValue = "1")
        : noSystem("SHRINKWELL_NO_SYSTEM_TOOLS", std::move(noSystemValue)) {}
    fs::path add(const std::string& name) { return standIn(dir.path(), name, "exit 0"); }
};

} // namespace

TEST(ToolDiscovery, SystemFoldersAreSwitchedOffOnlyByExactlyOne) {
    struct Case {
        std::optional<std::string> value;
        bool system;
    };
    // The value is compared as exact text, not read as a flag: "true" and "1 " with its trailing
    // space leave the system folders in, just as an unset variable does.
    const Case cases[] = {{"1", false}, {std::nullopt, true}, {"true", true}, {"yes", true},
                          {"0", true},  {"1 ", true},         {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ToolFolder folder(c.value);
        std::vector<fs::path> expected = {folder.dir.path()};
        if (c.system) expected.insert(expected.end(), systemFolders.begin(), systemFolders.end());
        EXPECT_EQ(Shell::searchPaths(), expected);
    }
}

TEST(ToolDiscovery, EmptyToolFolderVariableMeansTheBuildsToolFolder) {
    ScopedEnv variable("SHRINKWELL_TOOLS_BUNDLE", "");
    EXPECT_EQ(Shell::toolFolder(), buildDir() / "libexec" / "shrinkwell");
}

TEST(ToolDiscovery, LocateTakesTheFirstExecutableAndTheToolFolderWins) {
    // The system folders must take part here, or the last check would have no competitor.
    ToolFolder folder(std::nullopt);
    TempDir other;
    writeFile(other / "ffmpeg", "#!/bin/sh\n"); // not executable: passed over
    auto later = standIn(other.path() / "later", "ffmpeg", "exit 0");
    EXPECT_EQ(Shell::locate("ffmpeg", {other.path(), other.path() / "later"}), later);
    // Names are matched with their case.
    EXPECT_EQ(Shell::locate("FFmpeg", {other.path() / "later"}), std::nullopt);

    auto own = folder.add("ffprobe");
    // Without a second ffprobe the expectation below would hold whatever the order of the folders.
    if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "No system ffprobe to compete with.";
    EXPECT_EQ(Shell::locate("ffprobe", Shell::searchPaths()), own);
}

TEST(ToolDiscovery, MissingToolsAreNamedTogetherInOrder) {
    struct Case {
        std::vector<std::string> present;
        std::string message;
    };
    // The message follows the fixed order ffmpeg, ffprobe, exiftool and lists every required tool
    // that is absent, so the lookup does not end at the first miss. The optional MP4Box is absent
    // in these cases too, yet goes unmentioned.
    const Case cases[] = {
        {{"ffprobe"}, "Missing tools: ffmpeg, exiftool"},
        {{"ffmpeg", "exiftool"}, "Missing tools: ffprobe"},
        {{}, "Missing tools: ffmpeg, ffprobe, exiftool"},
    };
    for (const auto& c : cases) {
        auto locate = [&](const std::string& name) -> std::optional<fs::path> {
            if (std::find(c.present.begin(), c.present.end(), name) == c.present.end()) return std::nullopt;
            return fs::path("/opt") / name;
        };
        try {
            Toolchain::discover(locate);
            // Reached only when discover() returns without throwing.
            ADD_FAILURE() << c.message;
        } catch (const ToolError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.kind(), ToolError::Kind::missing);
        }
    }
}

TEST(ToolDiscovery, MP4BoxIsOptionalAndARealOneWinsOverOurs) {
    // With the system folders off, an MP4Box installed on the machine cannot upset the
    // std::nullopt expected below.
    ToolFolder folder;
    auto ffmpeg = folder.add("ffmpeg");
    folder.add("ffprobe");
    auto exiftool = folder.add("exiftool");

    auto tools = Toolchain::discover();
    EXPECT_EQ(tools.ffmpeg, ffmpeg);
    EXPECT_EQ(tools.exiftool, exiftool);
    EXPECT_EQ(tools.mp4box, std::nullopt);

    EXPECT_EQ(tools.vmaf, std::nullopt);

    auto ours = folder.add("shrinkwell-mp4box");
    EXPECT_EQ(Toolchain::discover().mp4box, ours);
    auto scorer = folder.add("shrinkwell-vmaf");
    EXPECT_EQ(Toolchain::discover().vmaf, scorer);
    // Both programs now lie in the same folder, so the choice is made by name and not by folder
    // order.
    auto real = folder.add("MP4Box");
    EXPECT_EQ(Toolchain::discover().mp4box, real);

    // A real MP4Box anywhere in the search folders (here a system folder) is looked up like the
    // other tools and wins over ours.
    auto systemFolder = [](const std::string& name) -> std::optional<fs::path> { return fs::path("/usr/bin") / name; };
    // This lookup finds any name, ours included, so the result shows a preference and not merely
    // that ours was absent.
    EXPECT_EQ(Toolchain::discover(systemFolder).mp4box, fs::path("/usr/bin/MP4Box"));
}

TEST(ToolDiscovery, InToolFolderMeansDirectlyInIt) {
    ToolFolder folder;
    EXPECT_TRUE(Shell::isInToolFolder(folder.dir / "ffmpeg"));
    // The "." shows that paths are not compared as plain text; in the next line the parent must be
    // the tool folder itself, not just lie below it.
    EXPECT_TRUE(Shell::isInToolFolder(folder.dir / "." / "ffmpeg"));
    EXPECT_FALSE(Shell::isInToolFolder(folder.dir / "sub" / "ffmpeg"));
    EXPECT_FALSE(Shell::isInToolFolder("/usr/bin/ffmpeg"));
    {
        // A trailing slash in the variable must not change the answer. This inner value replaces
        // the fixture's for the block.
        ScopedEnv slash("SHRINKWELL_TOOLS_BUNDLE", folder.dir.path().string() + "/");
        EXPECT_TRUE(Shell::isInToolFolder(folder.dir / "ffmpeg"));
    }
}

TEST(ToolDiscovery, AdviceDependsOnWhetherTheToolsShipWithUs) {
    ToolFolder folder;
    EXPECT_FALSE(Shell::toolFolderShipsTools());
    EXPECT_EQ(Shell::missingToolsAdvice(), "Install them with: sudo apt install ffmpeg libimage-exiftool-perl");
    // The presence of this file makes the difference, not its content or any tool beside it. The
    // answer changes within one process, so it is not remembered from the first call.
    writeFile(folder.dir / "Licenses" / "README.txt", "");
    EXPECT_TRUE(Shell::toolFolderShipsTools());
    EXPECT_EQ(Shell::missingToolsAdvice(), "Reinstall Pressbloom to restore its built-in tools.");
}

TEST(ToolDiscovery, FindsTheSystemTools) {
    // Unset, so that the real system folders are searched; a machine without the tools skips the
    // test.
    ScopedEnv noSystem("SHRINKWELL_NO_SYSTEM_TOOLS", std::nullopt);
    try {
        auto tools = Toolchain::discover();
        EXPECT_EQ(tools.ffprobe.filename(), "ffprobe");
    } catch (const ToolError& e) {
        GTEST_SKIP() << e.what();
    }
}
