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
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

struct MadePathsTest : ::testing::Test {
    TempDir dir;
    const fs::path root = dir / "home", temp = root / "Temp", record = dir / "storage/made-paths.jsonl";
    // What a run that was killed noted before making its items.
    const MadePaths killed{record, {root}, "killed-run"};

    // Every folder below the output root where the program makes items, each with what it makes there.
    MadePaths::Sweep everything() const {
        return {.folders = {temp, root / "Compressed"}, .temporaryFolders = {root}, .archiveFolders = {root / "Originals"}};
    }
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
        {root / "Compressed/Clip__Pressbloom.1A2B3C4D.partial.mov", MadePaths::Kind::file},
        {root / "Originals/2024/06" / (".Shrinkwell-" + makeUuid() + ".copy"), MadePaths::Kind::file},
        // ExifTool's new file, killed before it was renamed over the partial copy it rewrote.
        {MadePaths::rewriteTemporary(root / "Compressed/Clip__Pressbloom.5E6F7A8B.partial.mov"), MadePaths::Kind::file},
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
    const fs::path named = root / "Compressed/Named__Pressbloom.0A0B0C0D.partial.mov", held = temp / ("edit-" + makeUuid());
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

std::int64_t nanosecondsAt(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// When the file system stamps `file` with its birth, waits until a file made now is born later.
void afterTheBirthOf(const fs::path& file) {
    const auto birth = [](const fs::path& path) {
        struct statx info{};
        ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info);
        return (info.stx_mask & STATX_BTIME) ? std::optional(std::pair(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)) : std::nullopt;
    };
    const fs::path probe = file.parent_path() / ".probe";
    for (int i = 0; i < 1000 && birth(file); ++i) { // a clock tick is a few milliseconds
        writeFile(probe, "");
        const bool later = birth(probe) > birth(file);
        fs::remove(probe);
        if (later) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The record is read back as untrusted input: a damaged, restored or forged record, with the output
// root at the home folder, removes nothing that is not a work item the program made where the note
// says (of a shape it makes in that very folder, and for a folder holding nothing older than itself),
// while a true note of another run still takes its item.
TEST_F(MadePathsTest, AForgedRecordRemovesNothing) {
    const fs::path storage = root / ".config/Shrinkwell", docs = root / "Documents", elsewhere = dir / "elsewhere";
    const fs::path outputs[] = {root / "Compressed", root / "Originals", temp};
    const MadePaths inHome(MadePaths::fileIn(storage), {root}, "this-run");
    const MadePaths::Sweep sweep = everything();
    for (const auto& folder : outputs) writeFile(folder / "kept.heic", "a copy or an original");
    fs::create_symlink(elsewhere, temp / "outlink");
    fs::create_directories(docs);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink("Documents", root / "inlink");

    struct Forged {
        const char* why;
        fs::path path;
        std::string kind = "file";
        std::optional<std::int64_t> noted = {}; // the time just before the item is made when none
    };
    const auto now = nanosecondsAt(Clock::now());
    const std::string uuid = makeUuid();
    const Forged forged[] = {
        {"noted at the epoch", temp / ("Preview-" + uuid + ".mov"), "file", 0},
        {"a note a second before a user's file was made", docs / "t3.docx", "file", now - 1'000'000'000},
        {"made ten minutes after its note", root / "Compressed/Clip.1A2B3C4D.partial.mov", "file",
         now - 600'000'000'000},
        {"noted after the file was made", docs / "old.txt", "file", now + 600'000'000'000},
        {"the output root's Compressed", outputs[0], "folder"},
        {"the output root's Originals", outputs[1], "folder"},
        {"the output root's Temp", outputs[2], "folder"},
        {"a user's folder", docs / "t4dir", "folder"},
        {"a user's name in Temp", temp / "holiday.mov"},
        {"a final copy's name", root / "Compressed/IMG_1064__64546a09__Pressbloom.heic"},
        {"a tool's rewrite of a user's file", MadePaths::rewriteTemporary(temp / "holiday.mov")},
        {"a tool's rewrite of a final copy", MadePaths::rewriteTemporary(root / "Compressed/IMG_1__Pressbloom.mov")},
        {"a rewrite of a rewrite", MadePaths::rewriteTemporary(MadePaths::rewriteTemporary(temp / ("Preview-" + uuid + ".mov")))},
        {"a path through ..", temp / ".." / "Documents" / ("export-" + makeUuid()), "folder"},
        {"a path through .. to a user's file", temp / "../Documents/t5.txt"},
        {"a file through a link in Temp", temp / "outlink" / ("Preview-" + makeUuid() + ".mov")},
        {"a file through a link that stays in the output root", root / "inlink" / ("Preview-" + makeUuid() + ".mov")},
        {"a hard link to a user's file", temp / (".Shrinkwell-" + makeUuid() + ".tmp")},
        {"the storage folder's defaults", storage / "defaults.json"},
        {"a state file's temporary in the storage folder", storage / (".Shrinkwell-" + makeUuid() + ".tmp")},
        {"a run key's folder at the output root", root / ("Projects-" + makeUuid()), "folder"},
        {"a run key's file in a user's folder", docs / ("Scan-" + makeUuid() + ".pdf")},
        {"a temporary's name in a user's folder", docs / (".Shrinkwell-" + makeUuid() + ".tmp")},
        {"a work folder in Temp holding a file moved in", temp / ("export-" + makeUuid()), "folder"},
        {"a work folder's shape in a folder of Temp", temp / "Trip" / ("export-" + makeUuid()), "folder"},
        {"a partial copy's shape in a folder of Compressed", root / "Compressed/Album/Clip.1A2B3C4D.partial.mov"},
    };
    // The user's file that is moved into the folder, born before the note and the folder.
    writeFile(docs / "mine.txt", "the user's");
    std::string lines;
    for (const auto& f : forged)
        lines += "{\"run\":\"forged\",\"kind\":\"" + f.kind + "\",\"noted\":" +
                 std::to_string(f.noted.value_or(nanosecondsAt(Clock::now()))) + ",\"path\":\"" + f.path.native() + "\"}\n";
    lines += "{\"run\":\"forged\",\"kind\":\"file\",\"path\":\"" + (docs / "t3.docx").native() + "\"}\nnot json\n" +
             "{\"run\":\"forged\",\"kind\":\"file\",\"noted\":" + std::to_string(now) + ",\"path\":\"relative/x\"}\n";
    writeFile(MadePaths::fileIn(storage), lines);
    std::vector<fs::path> users;
    afterTheBirthOf(docs / "mine.txt");
    for (const auto& f : forged) {
        const fs::path made = f.path.lexically_normal();
        if (fs::exists(made)) continue;
        if (std::string_view(f.why).ends_with("a file moved in")) {
            fs::create_directories(made);
            fs::rename(docs / "mine.txt", made / "mine.txt");
            users.push_back(made / "mine.txt");
        } else if (std::string_view(f.why).starts_with("a file through a link")) {
            const fs::path target = fs::canonical(made.parent_path()) / made.filename();
            writeFile(target, "the user's");
            users.push_back(target);
        } else if (std::string_view(f.why).starts_with("a hard link")) {
            writeFile(docs / "letter.txt", "the user's");
            fs::create_hard_link(docs / "letter.txt", made);
            users.push_back(docs / "letter.txt");
        } else if (f.kind == "folder") {
            writeFile(made / "page.txt", "the user's");
            users.push_back(made / "page.txt");
        } else {
            writeFile(made, "the user's");
            users.push_back(made);
        }
    }
    // A true note of a run that was killed, in the same record.
    const fs::path leftover = temp / ("export-" + makeUuid());
    MadePaths(MadePaths::fileIn(storage), {root}, "killed-run").note(leftover, MadePaths::Kind::folder);
    writeFile(leftover / "IMG_1.HEIC", "exported");

    EXPECT_EQ(inHome.sweep(sweep), 1);
    EXPECT_FALSE(fs::exists(leftover));
    for (const auto& folder : outputs) EXPECT_EQ(readFile(folder / "kept.heic"), "a copy or an original") << folder;
    for (const auto& file : users) EXPECT_EQ(readFile(file), "the user's") << file;
    EXPECT_EQ(fs::hard_link_count(docs / "letter.txt"), 2u);
}

// A folder the sweep works in is never one of its items, even with a work folder's shape among work
// items and a note that names it: an Originals folder or an output root chosen inside Temp.
TEST_F(MadePathsTest, AFolderTheSweepWorksInIsNoItemOfIt) {
    const fs::path archives = temp / ("originals-" + makeUuid()), outputRoot = temp / ("export-" + makeUuid());
    const MadePaths::Sweep sweep{.folders = {temp}, .temporaryFolders = {outputRoot}, .archiveFolders = {archives}};
    for (const auto& folder : {archives, outputRoot}) madeByTheKilledRun(folder, MadePaths::Kind::folder);
    EXPECT_EQ(MadePaths(record, {root}, "this-run").sweep(sweep), 0);
    for (const auto& folder : {archives, outputRoot}) EXPECT_EQ(readFile(folder / "encoded.mov"), "ours") << folder;
}

// Where the file system keeps no birth times (ramfs here), a folder's age is its last change, which
// any file written into it moves on: what then tells a user's folder from one the program made is
// that it holds a file older than the note. Two folders noted alike, each changed last just under
// the two seconds the stamps may run ahead of their note: the one whose file came before goes not,
// the one whose file is as young as the folder goes.
TEST_F(MadePathsTest, WithoutBirthTimesAFolderHoldingAFileOlderThanItsNoteStays) {
    fs::create_directories(root);
    if (::mount("none", root.c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "no ramfs could be mounted at the output root (needs root): " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{root};
    const fs::path users = temp / ("export-" + makeUuid()), ours = temp / ("export-" + makeUuid());
    writeFile(users / "mine.txt", "the user's");
    // The folder changes a clock tick after its file was written, as a user's folder does when
    // anything else is put in or taken out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writeFile(users / ".probe", "");
    fs::remove(users / ".probe");
    writeFile(ours / "encoded.mov", "ours");
    const auto lastChange = [](const fs::path& path) {
        struct statx info{};
        ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_CTIME | STATX_BTIME, &info);
        EXPECT_FALSE(info.stx_mask & STATX_BTIME) << "ramfs keeps no birth times";
        return std::int64_t(info.stx_ctime.tv_sec) * 1'000'000'000 + info.stx_ctime.tv_nsec;
    };
    std::string lines;
    for (const auto& folder : {users, ours})
        lines += "{\"run\":\"killed-run\",\"kind\":\"folder\",\"noted\":" +
                 std::to_string(lastChange(folder) + 2'000'000'000 - 1) + ",\"path\":\"" + folder.native() + "\"}\n";
    writeFile(record, lines);
    EXPECT_EQ(MadePaths(record, {root}, "this-run").sweep(everything()), 1);
    EXPECT_EQ(readFile(users / "mine.txt"), "the user's");
    EXPECT_FALSE(fs::exists(ours));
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

// A rename puts in place a file born when an encode or an assembly began to write it, which may be
// long before: noted again as of that birth, it still goes at the start after a kill.
TEST_F(MadePathsTest, AWorkItemPutInPlaceByARenameGoesAfterAKill) {
    const fs::path partial = root / "Compressed/Clip__Pressbloom.1A2B3C4D.partial.mov";
    const fs::path assembled = root / ("Compressed/Pressbloom-mebx-" + makeUuid()) / "muxed.mov";
    writeFile(assembled, "ours");
    // Past the two seconds the sweep allows a file born before its note.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    {
        const MadePaths::Use killedRun(std::make_shared<MadePaths>(record, std::vector<fs::path>{root}, "killed-run"));
        MadePaths::noteRemade(partial, assembled);
    }
    fs::rename(assembled, partial);
    EXPECT_EQ(MadePaths(record, {root}).sweep(everything()), 1);
    EXPECT_FALSE(fs::exists(partial));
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
