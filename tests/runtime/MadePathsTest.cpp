// The record of what the program made where a user can reach it, and the removal by that record.
#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/ScratchFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Uuid.h"
#include "runtime/WorkFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

struct MadePathsTest : ::testing::Test {
    TempDir dir;
    const fs::path root = dir / "home", temp = root / "Temp", record = dir / "storage/made-paths.jsonl";
    // What a run that was killed noted before making its items.
    const MadePaths killed{record, {root}, "killed-run"};

    MadePaths::Sweep everything() const { return {.folders = {root}}; }
    bool noted(const fs::path& path) const {
        return fs::exists(record) && readFile(record).find("\"" + path.string() + "\"") != std::string::npos;
    }
    void madeByTheKilledRun(const fs::path& path, MadePaths::Kind kind) const {
        killed.note(path, kind);
        if (kind == MadePaths::Kind::folder) writeFile(path / "encoded.mov", "ours");
        else writeFile(path, "ours");
    }
};

TEST_F(MadePathsTest, WhatAnEarlierRunNotedGoesWithItsNoteAndNothingElseDoes) {
    const std::vector<std::pair<fs::path, MadePaths::Kind>> leftovers = {
        {temp / ("export-" + makeUuid()), MadePaths::Kind::folder},
        {temp / "preview-1A2B3C4D", MadePaths::Kind::folder},
        {root / "Compressed/Clip__Pressbloom.1a2b3c4d.partial.mov", MadePaths::Kind::file},
        {root / "Originals/2024/06" / (".Shrinkwell-" + makeUuid() + ".copy"), MadePaths::Kind::file},
    };
    for (const auto& [path, kind] : leftovers) madeByTheKilledRun(path, kind);

    // Named like ours, but never noted.
    const std::vector<fs::path> users = {temp / ("invoice-" + makeUuid() + ".pdf"), temp / ("export-" + makeUuid()) / "a.txt",
                                         root / ("Compressed/.Shrinkwell-" + makeUuid() + ".tmp"),
                                         root / "Holiday__Pressbloom.partial.mov"};
    for (const auto& f : users) writeFile(f, "the user's");

    struct Kept {
        const char* why;
        fs::path path;
        bool noteStays;
    };
    const fs::path elsewhere = dir / "elsewhere/clip.mov";
    writeFile(elsewhere, "the user's");
    const fs::path link = temp / ("Preview-" + makeUuid() + ".mov"), wrongKind = temp / ("camera-" + makeUuid());
    killed.note(link, MadePaths::Kind::file);
    fs::create_symlink(elsewhere, link);
    killed.note(wrongKind, MadePaths::Kind::folder);
    writeFile(wrongKind, "the user's");
    const fs::path mine = temp / ("Estimate-" + makeUuid());
    MadePaths(record, {root}).note(mine, MadePaths::Kind::folder); // this process's run
    writeFile(mine / "sample.mov", "this run's");
    const fs::path named = root / "Compressed/Named__Pressbloom.0a0b0c0d.partial.mov", held = temp / ("edit-" + makeUuid());
    madeByTheKilledRun(named, MadePaths::Kind::file);
    madeByTheKilledRun(held, MadePaths::Kind::folder);
    const UniqueFd holding = TemporaryFiles::hold(held);
    // Noted while the output root was elsewhere: not a folder the program owns now.
    const fs::path earlierRoot = dir / "earlier/Temp" / ("export-" + makeUuid());
    MadePaths(record, {dir / "earlier"}, "killed-run").note(earlierRoot, MadePaths::Kind::folder);
    writeFile(earlierRoot / "a.txt", "the user's now");
    const Kept kept[] = {
        {"a link in place of the noted file", link, false},
        {"a file in place of the noted folder", wrongKind, false},
        {"made by this run", mine, true},
        {"a job names it", named, true},
        {"a job holds it", held, true},
        {"outside the folders owned now", earlierRoot, true},
    };

    MadePaths::Sweep sweep = everything();
    sweep.keeps = [&](const fs::path& path) { return path == named; };
    sweep.minimumAge = Seconds(3600);
    const MadePaths thisRun(record, {root});
    EXPECT_EQ(thisRun.sweep(sweep), 0) << "nothing has aged yet";
    for (const auto& [path, kind] : leftovers) EXPECT_TRUE(fs::exists(path)) << path;

    sweep.minimumAge = Seconds(0);
    EXPECT_EQ(thisRun.sweep(sweep), int(leftovers.size()));
    for (const auto& [path, kind] : leftovers) {
        EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_FALSE(noted(path)) << "the note goes with the item: " << path;
    }
    for (const auto& f : users) EXPECT_EQ(readFile(f), "the user's") << f;
    EXPECT_EQ(readFile(elsewhere), "the user's");
    for (const auto& k : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(k.path))) << k.why;
        EXPECT_EQ(noted(k.path), k.noteStays) << k.why;
    }
}

// The record is read back as untrusted input: a line nobody wrote as the program does, a path that
// climbs out of the folders or names a file older than the note never leads to a removal.
TEST_F(MadePathsTest, AForgedRecordRemovesNothing) {
    const fs::path old = temp / "report.pdf", outside = dir / "elsewhere/notes.txt";
    writeFile(old, "the user's");
    writeFile(outside, "the user's");
    const auto later = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           (Clock::now() + std::chrono::minutes(10)).time_since_epoch()).count();
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    fs::create_directories(record.parent_path());
    writeFile(record, "{\"run\":\"forged\",\"kind\":\"file\",\"noted\":" + std::to_string(later) + ",\"path\":\"" +
                          old.string() + "\"}\n" + "{\"run\":\"forged\",\"kind\":\"file\",\"noted\":" + std::to_string(now) +
                          ",\"path\":\"" + (temp / "../../elsewhere/notes.txt").string() + "\"}\n" +
                          "{\"run\":\"forged\",\"kind\":\"file\",\"path\":\"" + old.string() + "\"}\nnot json\n" +
                          "{\"run\":\"forged\",\"kind\":\"file\",\"noted\":" + std::to_string(now) + ",\"path\":\"relative/x\"}\n");
    EXPECT_EQ(killed.sweep(everything()), 0);
    EXPECT_EQ(readFile(old), "the user's");
    EXPECT_EQ(readFile(outside), "the user's");
}

// Every maker of work items notes below the folders of the record in use, before it makes them, and
// nothing elsewhere; without a record in use nothing is noted.
TEST_F(MadePathsTest, MakersNoteWhatTheyMakeBelowTheFoldersOnly) {
    const fs::path privateFolder = dir / "cache";
    MadePaths::noteMade(temp / "before", MadePaths::Kind::file);
    EXPECT_FALSE(fs::exists(record));
    {
        const MadePaths::Use use(std::make_shared<MadePaths>(record, std::vector<fs::path>{root}));
        const fs::path temporary = TemporaryFiles::beside(root / "Originals/2024/IMG_1.HEIC", TemporaryFiles::Kind::copy);
        const fs::path work = WorkFolder::makePrivateIn(temp, "export-" + makeUuid());
        const ScratchFolder scratch(root / "Compressed", "Pressbloom-mebx-");
        const fs::path unnoted = TemporaryFiles::beside(privateFolder / "queue.json");
        for (const auto& path : {temporary, work, scratch.path()}) EXPECT_TRUE(noted(path)) << path;
        EXPECT_FALSE(noted(unnoted));
    }
    MadePaths::noteMade(temp / "after", MadePaths::Kind::file);
    EXPECT_FALSE(noted(temp / "after"));
    // An output root at the home folder holds the storage folder, whose state files are its own.
    const fs::path storage = root / ".local/share/Shrinkwell";
    const MadePaths::Use inHome(std::make_shared<MadePaths>(MadePaths::fileIn(storage), std::vector<fs::path>{root}));
    TemporaryFiles::beside(storage / "queue.json");
    EXPECT_FALSE(fs::exists(MadePaths::fileIn(storage)));
}

TEST_F(MadePathsTest, ANoteThatCannotBeWrittenStopsTheMakingWithASentence) {
    writeFile(dir / "storage", "a file where the storage folder belongs");
    const MadePaths blocked(record, {root});
    try {
        blocked.note(temp / "Preview.mov", MadePaths::Kind::file);
        FAIL() << "a note that cannot be kept must stop the making";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Could not note the work item \u201CPreview.mov\u201D"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(blocked.note(dir / "elsewhere/x", MadePaths::Kind::file)) << "nothing to note outside the folders";
}

} // namespace
