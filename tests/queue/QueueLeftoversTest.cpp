// Temporaries that a crash left in the folders the queue writes into are removed at start-up.
#include "QueueTestSupport.h"

#include "queue/StartUpSweep.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/MadePaths.h"
#include "runtime/Paths.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Uuid.h"

#include <cctype>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

// The record of made paths a launch keeps in its storage folder, below the folders a user can reach,
// and what a run that was killed noted in it before making it.
struct MadeRecord {
    fs::path file;
    std::vector<fs::path> roots;
    MadePaths::Use use{std::make_shared<MadePaths>(file, roots)};

    // Notes each item as the killed run did, then makes it: a folder holding a file when `kind` says
    // so. The items a test lists as files inside folders name their folder as `path.parent_path()`.
    void killedRunMade(const fs::path& path, MadePaths::Kind kind, const std::string& contents = "ours") const {
        MadePaths(file, roots, "killed-run").note(path, kind);
        writeFile(kind == MadePaths::Kind::folder ? path / "encoded.mov" : path, contents);
    }
    bool notes(const fs::path& path) const {
        return fs::exists(file) && readFile(file).find("\"" + path.string() + "\"") != std::string::npos;
    }
};

// Moves a checked copy of `job` to `to` as a run does: its "placing" line first, naming the lock
// file the run holds.
void placeAsARunDoes(const Journal& journal, const EncodeJob& job, const fs::path& to) {
    const fs::path checked = to.parent_path() / ".checked";
    writeFile(checked, to.filename().string());
    journal.append({.timestamp = Seconds(Clock::now().time_since_epoch()).count(),
                    .status = Journal::placing,
                    .assetIdentifier = job.source.journalKey(),
                    .filename = job.snapshot.filename,
                    .compressedPath = to.string(),
                    .placedFile = UnfinishedPlacings::identityOf(checked),
                    .lockFile = JournalLocks::heldForMove(journal.path(), JournalLocks::Move::copy)});
    fs::rename(checked, to);
}

// Two runs with storage folders of their own and one output root, whose starts judge every line as
// past the bound: the first runs `running`, and another start sweeps the leftovers it may take.
struct TwoRuns {
    QueueFixture& fixture;
    const fs::path out = fixture.dir / "out", compressed = out / "Compressed";
    const EncodeJob running = fixture.job("IMG_0101.MOV");
    const Journal journal{running.options.journalPath};
    QueueManager::Options options = fixture.options();

    explicit TwoRuns(QueueFixture& f) : fixture(f) {
        fs::create_directories(compressed);
        options.settingsFolders = JobFolders{compressed.string(), (out / "Originals").string(), (out / "Temp").string(),
                                             journal.path().string()};
        options.leftoverAge = Seconds(0);
    }
    // Whether another run's start, with storage of its own, removes `copy`.
    bool anotherStartTakes(const fs::path& copy) const {
        QueueManager other(QueueStore{fixture.dir / "other" / "queue.json"}, fixture.processor, nullptr, fixture.main, options);
        EXPECT_TRUE(fixture.pumpUntil([&] { return other.leftoversSwept(); }));
        return !fs::exists(copy);
    }
};

} // namespace

TEST_F(QueueFixture, LeftoverTemporariesGoFromTheStorageAndOutputFolders) {
    auto j = job("a");
    j.options.compressedDirectory = (dir / "jobs/Compressed").string();
    j.options.originalsDirectory = (dir / "jobs/Originals").string();
    store().save({j});
    const std::vector<fs::path> leftovers = {
        TemporaryFiles::beside(store().path),
        TemporaryFiles::beside(dir / "jobs/Compressed/clip.mov"),
        TemporaryFiles::beside(dir / "jobs/Originals/2024/06/IMG_0001.MOV", TemporaryFiles::Kind::copy),
        TemporaryFiles::beside(dir / "out/journal.jsonl"),
        TemporaryFiles::beside(dir / "root/Originals/clip.mov"),
    };
    auto o = options();
    o.outputFolders = {dir / "root/", dir / "jobs/Compressed", dir / "jobs/Originals", dir / "out"};
    // The storage folder is private: what a crash left there goes by its name alone.
    writeFile(leftovers[0], std::string(4096, 'x'));
    const MadeRecord made{dir / "storage/made-paths.jsonl", o.outputFolders};
    for (auto f = leftovers.begin() + 1; f != leftovers.end(); ++f) made.killedRunMade(*f, MadePaths::Kind::file);
    const fs::path elsewhere = TemporaryFiles::beside(dir / "elsewhere/clip.mov");
    const fs::path mine = dir / "root/Originals/notes.tmp";
    fs::path unnoted;
    {
        const MadePaths::Use none(nullptr); // named like ours, but no run of the program noted it
        unnoted = TemporaryFiles::beside(dir / "root/Originals/clip.mov");
    }
    writeFile(elsewhere, "not a folder we write into");
    writeFile(mine, "mine");
    writeFile(unnoted, "mine");
    o.leftoverAge = Seconds(0);
    {
        // A process that does not own the queue leaves them to the owner.
        auto holder = QueueLock::take(QueueLock::fileFor(store().path));
        QueueManager watcher(store(), processor, nullptr, main, o);
        EXPECT_TRUE(fs::exists(leftovers[0]));
    }
    QueueManager q(store(), processor, nullptr, main, o);
    EXPECT_FALSE(fs::exists(leftovers[0])) << "the storage folder is cleaned before the queue is used";
    EXPECT_TRUE(pumpUntil([&] {
        return std::none_of(leftovers.begin(), leftovers.end(), [](const fs::path& f) { return fs::exists(f); });
    }));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_EQ(readFile(mine), "mine");
    EXPECT_EQ(readFile(unnoted), "mine");
}

// Copies are written under partial names, so a final-named copy is never a leftover, whether a
// "validated" line names it or not; the partial copies of a killed job go at once, as it noted them.
TEST_F(QueueFixture, AKilledJobsFinishedCopyStaysAndItsPartialGoes) {
    auto orphaned = job("a"), vouched = job("b");
    const MadeRecord made{dir / "storage/made-paths.jsonl", {dir / "out"}};
    std::vector<fs::path> outputs;
    for (auto* j : {&orphaned, &vouched}) {
        j->run.status = JobStatus::running;
        j->options.compressedDirectory = (dir / "out").string();
        const fs::path out = dir / "out" / (j->snapshot.filename + "__Pressbloom.mov");
        j->result.outputPath = out.string();
        j->run.partialPath = (dir / "out" / (j->snapshot.filename + "__Pressbloom.1A2B3C4D.partial.mov")).string();
        writeFile(out, "copy");
        made.killedRunMade(*j->run.partialPath, MadePaths::Kind::file, "partial");
        outputs.push_back(out);
    }
    Journal(vouched.options.journalPath)
        .append({.timestamp = 1, .status = Journal::validated, .assetIdentifier = "file:" + vouched.source.value,
                 .filename = vouched.snapshot.filename, .compressedPath = outputs[1].string()});
    store().save({orphaned, vouched});
    auto q = makeQueue();
    ASSERT_TRUE(pumpUntil([&] { return q->leftoversSwept(); }));
    for (const auto& out : outputs) EXPECT_EQ(readFile(out), "copy") << out;
    for (const auto* j : {&orphaned, &vouched}) EXPECT_FALSE(fs::exists(*j->run.partialPath));
}

// A queue file may name any path as a job's unfinished copy: start-up removes only what the program
// noted in that job's Compressed folder and leaves everything else where it is.
TEST_F(QueueFixture, StartUpDeletesNothingItDidNotMake) {
    const fs::path compressed = dir / "out";
    writeFile(dir / "elsewhere/target.mov", "someone else's");
    fs::create_directories(compressed);
    fs::create_symlink(dir / "elsewhere/target.mov", compressed / "link__Pressbloom.mov");
    const std::vector<fs::path> foreign = {
        dir / "elsewhere/clip__Pressbloom.mov",                // our name, another folder
        compressed / "holiday.mov",                            // our folder, not our name
        compressed / "sub/clip__Pressbloom.partial.mov",       // below the folder
        compressed / "../elsewhere/up__Pressbloom.mov",        // climbs out of it
        compressed / "link__Pressbloom.mov",                   // a link to a file of someone else
        compressed / "Trip__Pressbloom.1A2B3C4D.partial.mp4",  // our partial name, never noted
    };
    std::vector<EncodeJob> jobs;
    for (std::size_t i = 0; i < foreign.size(); ++i) {
        if (!fs::exists(fs::symlink_status(foreign[i]))) writeFile(foreign[i], "someone else's");
        auto j = job("f" + std::to_string(i));
        j.run.status = JobStatus::running;
        j.options.compressedDirectory = compressed.string() + "/";
        (i % 2 ? j.run.partialPath : j.result.outputPath) = foreign[i].string();
        jobs.push_back(j);
    }
    store().save(jobs);
    auto q = makeQueue();
    for (const auto& f : foreign) EXPECT_EQ(readFile(f), "someone else's") << f;
    for (const auto& j : q->jobs()) {
        EXPECT_EQ(j.run.partialPath, std::nullopt);
        EXPECT_EQ(j.result.outputPath, std::nullopt);
    }
}

// What a kill leaves in the folders the queue writes into goes at the next start: partial copies
// whose path no job saved yet and scratch folders beside copies that the killed run noted, and job
// scratch folders in the private work folder. Finished copies and the user's own files stay, named
// like ours or not.
TEST_F(QueueFixture, StartUpSweepsThePartialsAndScratchFoldersAKillLeft) {
    auto j = job("a");
    const fs::path compressed = dir / "jobs/Compressed";
    j.options.compressedDirectory = compressed.string();
    store().save({j});
    const MadeRecord made{dir / "storage/made-paths.jsonl", {compressed}};
    const std::vector<fs::path> leftovers = {
        compressed / "IMG_1__Pressbloom.1A2B3C4D.partial.heic",
        compressed / "Clip__Pressbloom.5E6F7A8B.partial.mov",
        compressed / ("Pressbloom-mebx-" + makeUuid()) / "encoded.mov",
        dir / "work" / ("Pressbloom-Quality-" + makeUuid()) / "window.mov",
        dir / "work" / ("Pressbloom-export-" + makeUuid()) / "encoded.mov",
    };
    for (int i = 0; i < 2; ++i) made.killedRunMade(leftovers[i], MadePaths::Kind::file);
    made.killedRunMade(leftovers[2].parent_path(), MadePaths::Kind::folder);
    for (int i = 3; i < 5; ++i) writeFile(leftovers[i], std::string(4096, 'x')); // the private work folder
    // Named like ours, but never noted.
    const std::vector<fs::path> kept = {compressed / "holiday.partial.heic", compressed / "IMG_1__Pressbloom.heic",
                                        compressed / "Clip__Pressbloom.partial.mov",
                                        compressed / ("Pressbloom-mebx-" + makeUuid()) / "notes.txt"};
    for (const auto& f : kept) writeFile(f, "mine");
    // Another process's run still checking its copy holds it.
    const fs::path checked = compressed / "Clip__Pressbloom.9C8D7E6F.partial.mov";
    made.killedRunMade(checked, MadePaths::Kind::file, "mine");
    const UniqueFd held = TemporaryFiles::hold(checked);
    auto o = options();
    o.outputFolders = {compressed};
    o.leftoverAge = Seconds(0);
    QueueManager q(store(), processor, nullptr, main, o);
    EXPECT_TRUE(pumpUntil([&] {
        return std::none_of(leftovers.begin(), leftovers.end(), [](const fs::path& f) { return fs::exists(f); }) &&
               std::none_of(leftovers.begin() + 2, leftovers.end(), [](const fs::path& f) { return fs::exists(f.parent_path()); });
    }));
    for (const auto& f : kept) EXPECT_EQ(readFile(f), "mine") << f;
    EXPECT_EQ(readFile(checked), "mine");
}

// A queue file is untrusted: whatever folders and files its running jobs name, start-up cleans only
// the folders the program owns now, so every file of the user stays as it was.
TEST_F(QueueFixture, HostileQueueFilesLeaveEveryUserFileAsItWas) {
    const fs::path home = dir / "home", root = dir / "root", compressed = root / "Compressed";
    const std::vector<fs::path> userFiles = {
        home / "Pictures/camera-roll/IMG_0001.jpg",
        home / "Pictures/edit-2024/cover.jpg",
        home / "Pictures/originals-scans/scan.tif",
        home / "Pictures" / ("camera-" + makeUuid()) / "IMG_0002.jpg", // our pattern, not our folder
        home / "Documents/Budget__Pressbloom.xlsx",
        home / "Documents/Plan__Pressbloom.1A2B3C4D.partial.mov",
        home / "Clip__Pressbloom.5E6F7A8B.partial.mov",
        TemporaryFiles::beside(home / "Music/song.flac"),
        compressed / "Earlier__Pressbloom.mov", // a finished copy of an earlier run
    };
    struct Case {
        const char* name;
        std::function<void(EncodeJob&)> names;
        fs::path logged = {}; // the log says why this stayed, naming it in full
    };
    const Case cases[] = {
        {"a working folder holding the user's camera-/edit- folders",
         [&](EncodeJob& j) { j.options.temporaryDirectory = (home / "Pictures").string(); }, home / "Pictures"},
        {"a Compressed folder in Documents with the user's files as copy and partial",
         [&](EncodeJob& j) {
             j.options.compressedDirectory = (home / "Documents").string();
             j.result.outputPath = (home / "Documents/Budget__Pressbloom.xlsx").string();
             j.run.partialPath = (home / "Documents/Plan__Pressbloom.1A2B3C4D.partial.mov").string();
         },
         home / "Documents/Plan__Pressbloom.1A2B3C4D.partial.mov"},
        {"a finished copy as the running job's copy",
         [&](EncodeJob& j) {
             j.options.compressedDirectory = compressed.string();
             j.result.outputPath = (compressed / "Earlier__Pressbloom.mov").string();
         }},
        {"the home folder itself as every folder",
         [&](EncodeJob& j) {
             j.options.compressedDirectory = j.options.originalsDirectory = home.string() + "/";
             j.options.temporaryDirectory = home.string();
             j.options.journalPath = (home / "journal.jsonl").string();
             j.run.partialPath = (home / "Clip__Pressbloom.5E6F7A8B.partial.mov").string();
         }},
    };
    auto o = options();
    o.workRoots = {dir / "work", root / "Temp"};
    o.outputFolders = {root, compressed, root / "Originals"};
    o.leftoverAge = Seconds(0);
    const MadeRecord made{dir / "storage/made-paths.jsonl", {root}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : userFiles) writeFile(f, "the user's");
        // What a kill left in the folders we own goes, so the sweep is seen to have run.
        const std::vector<fs::path> ours = {compressed / "Stray__Pressbloom.9A8B7C6D.partial.mov",
                                            root / "Temp" / ("camera-" + makeUuid()) / "encoded.mov"};
        made.killedRunMade(ours[0], MadePaths::Kind::file);
        made.killedRunMade(ours[1].parent_path(), MadePaths::Kind::folder);
        auto j = job("hostile");
        j.run.status = JobStatus::running;
        c.names(j);
        store().save({j});
        testing::internal::CaptureStderr();
        QueueManager q(store(), processor, nullptr, main, o);
        const bool swept = pumpUntil([&] { return q.leftoversSwept(); });
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(swept);
        if (!c.logged.empty()) {
            EXPECT_NE(log.find("\u201C" + c.logged.string() + "\u201D"), std::string::npos) << log;
        }
        for (const auto& f : userFiles) EXPECT_EQ(readFile(f), "the user's") << f;
        for (const auto& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
    }
}

// A relaunch moments after a kill finds that run's scratch folders changed too recently to judge;
// they go once they have aged instead of holding their space until the next launch.
TEST_F(QueueFixture, ScratchFoldersTooYoungAtStartUpGoOnceTheyHaveAged) {
    store().save({job("a")});
    const std::vector<fs::path> leftovers = {
        dir / "work" / ("Pressbloom-Quality-" + makeUuid()) / "window-1.nut",
        dir / "work" / ("Shrinkwell-ExifTool-" + makeUuid()) / "exiftool.config",
    };
    for (const auto& f : leftovers) writeFile(f, std::string(4096, 'x'));
    const MadeRecord made{dir / "storage/made-paths.jsonl", {dir / "out"}};
    const fs::path measured = dir / "out" / (".Pressbloom-Measured-" + makeUuid()); // beside a copy
    made.killedRunMade(measured, MadePaths::Kind::folder);
    const fs::path mine = dir / "work" / "Pressbloom-Quality-notes" / "notes.txt";
    writeFile(mine, "mine");
    auto o = options();
    o.leftoverAge = Seconds(2);
    QueueManager q(store(), processor, nullptr, main, o);
    ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
    EXPECT_TRUE(pumpUntil([&] {
        return std::none_of(leftovers.begin(), leftovers.end(), [](const fs::path& f) { return fs::exists(f.parent_path()); }) &&
               !fs::exists(measured) && !made.notes(measured);
    }));
    EXPECT_EQ(readFile(mine), "mine");
}

// Earlier versions exported a library job's original straight into the work folder under a short
// key, which a kill left there: such a file goes once it has aged, unless a job still names it, and
// only from the private work folder. The output root's Temp may be the user's own folder.
TEST_F(QueueFixture, AnOlderExportNoJobNamesGoesFromThePrivateWorkFolderOnceItHasAged) {
    const fs::path temp = dir / "root/Temp", work = dir / "work";
    const fs::path keptAt = work / "IMG_2004__5e6f7a8b.jpeg", archived = work / "IMG_2005__9a8b7c6d.heic";
    enum class Then { goes, stays };
    struct Case {
        fs::path file;
        Then then;
        const char* why;
    };
    const Case cases[] = {
        {work / "IMG_2003__1a2b3c4d.MOV", Then::goes, "the export of a job no longer in the queue"},
        {work / "__0fd66a56.HEIC", Then::goes, "an export whose stem was cut to nothing"},
        {keptAt, Then::stays, "a failed job's sentence says the export is kept there"},
        {archived, Then::stays, "a job names it as its original"},
        {temp / "IMG_2001__0fd66a56.jpeg", Then::stays, "Temp may be the user's: a short key is no run key"},
        {work / "Album/IMG_2001__0fd66a56.jpeg", Then::stays, "not directly in the work folder"},
        {dir / "home/IMG_2001__0fd66a56.jpeg", Then::stays, "not in a folder the program works in"},
        {work / "IMG_2001__0FD66A56.jpeg", Then::stays, "the key is never upper-case"},
        {work / "IMG_2001__0fd66a5.jpeg", Then::stays, "a key of seven letters"},
        {work / "IMG_2001_x0fd66a56.jpeg", Then::stays, "one underscore"},
        {work / "IMG_2001__0fd66a56", Then::stays, "no extension"},
        {work / "IMG_2001__0fd66a56.jpeg.txt", Then::stays, "the key is not just before the extension"},
    };
    for (const auto& c : cases) writeFile(c.file, "an original");
    // A folder named like an export is not one.
    const fs::path folder = work / "Trip__0fd66a56.d";
    writeFile(folder / "notes.txt", "mine");
    auto failed = job("failed"), done = job("done");
    failed.run.status = JobStatus::failed;
    failed.run.error = "The copy passed validation, but the original could not be saved to Originals (the disk is "
                       "full). It is kept at " + keptAt.string() + ".";
    done.run.status = JobStatus::completed;
    done.result.originalPath = archived.string();
    store().save({failed, done});
    auto o = options();
    o.workRoots = {work, temp};
    o.outputFolders = {dir / "root"};
    o.leftoverAge = Seconds(2);
    QueueManager q(store(), processor, nullptr, main, o);
    ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
    for (const auto& c : cases) EXPECT_TRUE(fs::exists(c.file)) << "too young to judge at start-up: " << c.why;
    EXPECT_TRUE(pumpUntil([&] {
        return std::none_of(std::begin(cases), std::end(cases),
                            [](const Case& c) { return c.then == Then::goes && fs::exists(c.file); });
    }));
    for (const auto& c : cases)
        if (c.then == Then::stays) {
            EXPECT_EQ(readFile(c.file), "an original") << c.why;
        }
    EXPECT_EQ(readFile(folder / "notes.txt"), "mine");
}

// A failed job's sentence that says its original is kept in an export folder keeps that folder while
// the file is there; once the folder is empty it serves no job, and the next start removes it as
// the record allows, however long the job stays in the list.
TEST_F(QueueFixture, AnExportFolderAJobNamesGoesOnceItIsEmpty) {
    const fs::path home = dir / "home", temp = home / "Temp";
    const MadeRecord made{dir / "storage/made-paths.jsonl", {home}};
    const fs::path holding = temp / ("export-" + makeUuid()), emptied = temp / ("export-" + makeUuid());
    std::vector<EncodeJob> jobs;
    for (const auto& folder : {holding, emptied}) {
        made.killedRunMade(folder, MadePaths::Kind::folder);
        writeFile(folder / "IMG_1.HEIC", "the original");
        auto failed = job(folder.filename().string());
        failed.run.status = JobStatus::failed;
        failed.run.error = "The copy passed validation, but the original could not be saved to Originals (the disk "
                           "is full). It is kept at " + (folder / "IMG_1.HEIC").string() + ".";
        jobs.push_back(failed);
    }
    fs::remove(emptied / "IMG_1.HEIC");
    fs::remove(emptied / "encoded.mov");
    store().save(jobs);
    auto o = options();
    o.workRoots = {dir / "work", temp};
    o.outputFolders = {home, home / "Compressed", home / "Originals"};
    o.leftoverAge = Seconds(0);
    QueueManager q(store(), processor, nullptr, main, o);
    ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
    EXPECT_EQ(readFile(holding / "IMG_1.HEIC"), "the original");
    EXPECT_FALSE(fs::exists(emptied));
    EXPECT_FALSE(made.notes(emptied)) << "the note goes with the folder";
}

// The output root may be the home folder, and its Temp the user's own: a name proves nothing there,
// whatever it holds (browsers and mail name downloads "<word>-<UUID>.<ext>"). Two launches with every
// age passed leave each of the user's files as it was, and take what a killed run noted before it
// made it, with its note.
TEST_F(QueueFixture, TwoLaunchesWithTheOutputRootAtHomeTakeOnlyWhatAKilledRunNoted) {
    const fs::path home = dir / "home", temp = home / "Temp", work = dir / "work";
    const std::string upper = makeUuid();
    std::string lower = makeUuid();
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::vector<fs::path> userFiles = {
        temp / ("invoice-" + lower + ".pdf"),
        temp / ("thesis-draft-" + lower + ".docx"),
        temp / ("backup-" + lower + ".tar.gz"),
        temp / ("Photo-" + upper + ".jpg"),
        temp / ("minutes-" + lower + ".md"),
        temp / ("photos-" + lower) / "beach.jpg",
        temp / ("export-" + upper) / "list.txt",
        temp / ("estimate-" + upper) / "tax-estimate.ods",
        temp / ("Preview-" + upper + ".mov"),
        temp / "preview-1A2B3C4D/notes.txt",
        temp / (".Shrinkwell-" + upper + ".tmp"),
        temp / "Scan__20241214.pdf",
        temp / "edit-1a2b3c4d-00A1B2/page.txt",
        home / "Holiday__Pressbloom.partial.mov",
        home / "Compressed/Trip__Pressbloom.partial.mp4",
        home / "Compressed/Trip__Pressbloom.1A2B3C4D.partial.mp4",
        home / "Originals/IMG__Shrinkwell.partial.HEIC",
        home / ("Originals/2024/.Shrinkwell-" + upper + ".copy"),
        home / ("Compressed/Pressbloom-mebx-" + upper) / "notes.txt",
    };
    for (const auto& f : userFiles) writeFile(f, "the user's");
    const MadeRecord made{dir / "storage/made-paths.jsonl", {home}};
    const std::vector<std::pair<fs::path, MadePaths::Kind>> killed = {
        {temp / ("export-" + makeUuid()), MadePaths::Kind::folder},
        {temp / ("Estimate-" + makeUuid()), MadePaths::Kind::folder},
        {temp / "preview-0A1B2C3D", MadePaths::Kind::folder},
        {temp / ("Preview-" + makeUuid() + ".mov"), MadePaths::Kind::file},
        {home / "Compressed/Clip__Pressbloom.5E6F7A8B.partial.mov", MadePaths::Kind::file},
        {home / ("Originals/2024/06/.Shrinkwell-" + makeUuid() + ".copy"), MadePaths::Kind::file},
    };
    for (const auto& [path, kind] : killed) made.killedRunMade(path, kind);
    // Noted just before they were made, but of shapes the program makes only in other folders.
    const std::vector<std::pair<fs::path, MadePaths::Kind>> misplaced = {
        {home / ("Projects-" + upper), MadePaths::Kind::folder},
        {home / ("Documents/Scan-" + lower + ".pdf"), MadePaths::Kind::file},
    };
    for (const auto& [path, kind] : misplaced) {
        made.killedRunMade(path, kind, "the user's");
        userFiles.push_back(kind == MadePaths::Kind::folder ? path / "encoded.mov" : path);
    }
    // The private work folder is the program's own: there a run key in a name is enough.
    const fs::path privateLeftover = work / ("export-" + makeUuid()) / "IMG_0001.HEIC";
    writeFile(privateLeftover, "ours");
    store().save({job("a")});
    auto o = options();
    o.workRoots = {work, temp};
    o.outputFolders = {home, home / "Compressed", home / "Originals"};
    o.settingsFolders = JobFolders{(home / "Compressed").string(), (home / "Originals").string(), temp.string(),
                                   (home / "journal.jsonl").string()};
    o.leftoverAge = Seconds(0);
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        QueueManager q(store(), processor, nullptr, main, o);
        ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
        for (const auto& f : userFiles) EXPECT_EQ(readFile(f), "the user's") << f;
        for (const auto& [path, kind] : killed) {
            EXPECT_FALSE(fs::exists(path)) << path;
            EXPECT_FALSE(made.notes(path)) << "the note goes with the item: " << path;
        }
        EXPECT_FALSE(fs::exists(privateLeftover.parent_path()));
    }
}

// A failed job cleared from the list leaves its copy and archive to nobody when a kill comes before
// their removal (or the queue file was set aside): the next start removes exactly what its runs
// moved into place without finishing, and leaves what a listed job will take over itself, finished
// work, a file put at the name since, anything named through a link, and lines of this process's
// own runs.
TEST_F(QueueFixture, TheNextStartRemovesWhatAClearedJobLeftInPlaceAndNothingElse) {
    const fs::path out = dir / "out", compressed = out / "Compressed", originals = out / "Originals";
    const fs::path documents = dir / "Documents";
    fs::create_directories(compressed);
    fs::create_directories(originals);
    fs::create_directories(documents);
    fs::create_directory_symlink(documents, originals / "link");
    const Journal journal(out / "journal.jsonl");
    auto listed = job("listed", MediaKind::photo);
    listed.run.status = JobStatus::failed;
    listed.run.error = "The copy passed validation, but the original could not be saved to Originals.";
    const std::string cleared = "file:/media/IMG_1064.HEIC";
    const auto now = [] { return Seconds(Clock::now().time_since_epoch()).count(); };
    // The lock file the killed run held, which its lines name.
    writeFile(JournalLocks::fileFor(journal.path()), "");
    const auto heldByTheKilledRun = JournalLocks::lockIdentity(JournalLocks::fileFor(journal.path()));

    const auto lockMade = JournalLocks().alone(journal.path());
    ASSERT_TRUE(lockMade) << "no other run holds the lock";

    // The line a run writes before it moves `file` to `to`; a run of an earlier version names no lock
    // file, at the time it stamps.
    const auto moveLine = [&](const std::string& item, const fs::path& file, const fs::path& to,
                              std::optional<double> earlierVersionAt = std::nullopt) {
        const bool archive = Paths::isInside(to, originals);
        Journal::Record line{.timestamp = earlierVersionAt.value_or(now()),
                             .status = archive ? Journal::archiving : Journal::placing,
                             .assetIdentifier = item,
                             .filename = to.filename().string(),
                             .placedFile = UnfinishedPlacings::identityOf(file),
                             .lockFile = earlierVersionAt ? std::nullopt : heldByTheKilledRun};
        (archive ? line.originalPath : line.compressedPath) = to.string();
        journal.append(line);
    };
    const auto moved = [&](const std::string& item, const fs::path& to, std::optional<double> earlierVersionAt = std::nullopt) {
        const fs::path file = to.parent_path() / ".moving";
        writeFile(file, to.filename().string());
        moveLine(item, file, to, earlierVersionAt);
        fs::rename(file, to);
    };
    enum class Then { goes, stays };
    struct Row {
        const char* why;
        fs::path file;
        Then then;
        std::function<void()> made;
    };
    const fs::path later = compressed / "Later__Pressbloom.heic";
    const Row rows[] = {
        {"the cleared job's copy", compressed / "IMG_1064__64546a09__Pressbloom.heic", Then::goes,
         [&] { moved(cleared, compressed / "IMG_1064__64546a09__Pressbloom.heic"); }},
        {"the cleared job's archive", originals / "2024/IMG_1064.HEIC", Then::goes,
         [&] { moved(cleared, originals / "2024/IMG_1064.HEIC"); }},
        {"a listed job's copy, which its Retry takes over", compressed / "listed__Pressbloom.heic", Then::stays,
         [&] { moved(listed.source.journalKey(), compressed / "listed__Pressbloom.heic"); }},
        {"a finished copy", compressed / "Done__Pressbloom.heic", Then::stays,
         [&] {
             moved("file:/media/Done.HEIC", compressed / "Done__Pressbloom.heic");
             journal.append({.timestamp = now(), .status = Journal::validated,
                             .assetIdentifier = "file:/media/Done.HEIC", .filename = "Done.HEIC",
                             .compressedPath = (compressed / "Done__Pressbloom.heic").string()});
         }},
        {"a copy another item's finished line names, spelt otherwise", compressed / "Shared__Pressbloom.heic", Then::stays,
         [&] {
             moved("file:/media/Shared.HEIC", compressed / "Shared__Pressbloom.heic");
             journal.append({.timestamp = now(), .status = Journal::validated,
                             .assetIdentifier = "file:/media/Other.HEIC", .filename = "Other.HEIC",
                             .compressedPath = (out / "Compressed/.//Shared__Pressbloom.heic").string()});
         }},
        {"a file put at the name since", compressed / "Replaced__Pressbloom.heic", Then::stays,
         [&] {
             moved("file:/media/Replaced.HEIC", compressed / "Replaced__Pressbloom.heic");
             fs::remove(compressed / "Replaced__Pressbloom.heic");
             writeFile(compressed / "Replaced__Pressbloom.heic", "the user's own");
         }},
        // Its run held no lock, and the lock file made since proves nothing of a line written before it.
        {"an earlier version's copy moved before the lock file was made", compressed / "Older__Pressbloom.heic", Then::stays,
         [&] { moved("file:/media/Older.HEIC", compressed / "Older__Pressbloom.heic", lockMade->bornAt - 60); }},
        {"a user's file named through a link", documents / "V4.txt", Then::stays,
         [&] {
             writeFile(documents / "V4.txt", "the user's");
             moveLine("file:/media/V4.MOV", documents / "V4.txt", originals / "link/V4.txt");
         }},
        {"a copy this process's run is placing", later, Then::stays, nullptr}, // written after the list was read
    };
    for (const auto& row : rows)
        if (row.made) row.made();
    journal.append({.timestamp = now(), .status = Journal::error, .assetIdentifier = cleared, .filename = "IMG_1064.HEIC"});
    store().save({listed}); // the cleared job left the saved list, and the kill came before its removal
    auto o = options();
    o.settingsFolders = JobFolders{compressed.string(), originals.string(), (out / "Temp").string(), journal.path().string()};
    o.leftoverAge = Seconds(0);
    QueueManager q(store(), processor, nullptr, main, o);
    moved("file:/media/Later.HEIC", later);
    ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(fs::exists(row.file), row.then == Then::stays);
    }
    EXPECT_EQ(readFile(compressed / "Replaced__Pressbloom.heic"), "the user's own");
    EXPECT_EQ(readFile(documents / "V4.txt"), "the user's");
}

// A line proves its run gone by the lock file it names; a line of an earlier version names none, and
// only a lock file made well before it (whatever the coarse clock that stamped the file) can have been
// there while its run lived.
TEST(JournalLocks, ALineThatNamesNoLockFileIsJudgedByWhenTheLockFileWasMade) {
    const JournalLocks::Alone alone{.file = "0.42:7:1000.5", .bornAt = 1000};
    struct Row {
        const char* why;
        std::optional<std::string> lockFile;
        double at;
        bool proven;
    };
    const Row rows[] = {
        {"naming the lock file held now", "0.42:7:1000.5", 900, true},
        {"naming a lock file deleted since", "0.42:7:990.5", 1500, false},
        {"naming none, written well after the lock file was made", std::nullopt, 1002, true},
        {"naming none, written as the lock file was made", std::nullopt, 1001.5, false},
        {"naming none, written before the lock file was made", std::nullopt, 900, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(alone.proves({.timestamp = row.at, .status = Journal::placing, .lockFile = row.lockFile}), row.proven);
    }
}

// Two runs with storage folders of their own share one output root, and a run may pause for any time
// between moving its copy into place and recording it (a large original copied into Originals on a
// slow disk). While it lives, another's start takes nothing it moved; once the run is gone, a start
// takes what it left unfinished.
TEST_F(QueueFixture, AStartTakesNothingARunThatMayStillLiveMovedIntoPlace) {
    const TwoRuns runs(*this);
    const fs::path copy = runs.compressed / "IMG_0101__Pressbloom.mov";
    {
        // A first run on an output root with no journal yet: only its job holds the lock.
        QueueManager first(store(), processor, nullptr, main, runs.options);
        first.enqueue({runs.running});
        first.start();
        ASSERT_TRUE(startedCount(1));
        EXPECT_EQ(JournalLocks().alone(runs.journal.path()), std::nullopt) << "the running job holds the lock";
        placeAsARunDoes(runs.journal, runs.running, copy);
        EXPECT_FALSE(runs.anotherStartTakes(copy)) << "the first run lives";
    }
    EXPECT_TRUE(runs.anotherStartTakes(copy)) << "the first run is gone";
}

// What stands at the lock file's name and is no file is named in a sentence at once: the job fails
// with it and never waits on a pipe there, nor goes through a link; a start acts on nothing by it.
// A lock file that cannot be made on a full disk is told as the journal's full disk.
TEST_F(QueueFixture, ALockFileThatIsNoFileFailsTheJobWithASentenceNamingIt) {
    const fs::path out = dir / "out";
    fs::create_directories(out);
    auto o = options();
    o.settingsFolders = JobFolders{(out / "Compressed").string(), (out / "Originals").string(), (out / "Temp").string(),
                                   (out / "journal.jsonl").string()};
    o.leftoverAge = Seconds(0);
    writeFile(out / "journal.jsonl", ""); // so the start asks the lock too
    const fs::path lock = JournalLocks::fileFor(out / "journal.jsonl"), elsewhere = dir / "elsewhere.lock";
    writeFile(elsewhere, "");
    const std::string beside = "the lock file \u201Cjournal.jsonl.lock\u201D beside the job journal in \u201C" + out.string() + "\u201D";
    // A disk with room for its folder and the journal only, mounted over the output root.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    };
    std::optional<Unmount> full;
    std::string noFullDisk;
    struct Row {
        const char* what;
        std::function<void()> make;
        std::string says;
    };
    const Row rows[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, beside + " is a named pipe, not a file"},
        {"a link", [&] { fs::create_symlink(elsewhere, lock); }, beside + " is a link, not a file"},
        {"a folder", [&] { fs::create_directory(lock); }, beside + " is a folder, not a file"},
        // Two file entries: the folder's and the journal's. Bytes are left, and no new file can be made.
        {"a disk out of file entries",
         [&] {
             if (::mount("none", out.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0) {
                 noFullDisk = std::strerror(errno);
                 return;
             }
             full.emplace(out);
             writeFile(out / "journal.jsonl", "");
         },
         "The disk \u201C" + fs::canonical(out).string() + "\u201D that holds the job journal \u201C" + (out / "journal.jsonl").string() +
             "\u201D has no room for new files ("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(lock);
        row.make();
        if (!noFullDisk.empty()) break;
        QueueManager q(QueueStore{dir / row.what / "queue.json"}, processor, nullptr, main, o);
        const auto refused = job(std::string("IMG_0303 ") + row.what + ".MOV");
        q.enqueue({refused});
        q.start();
        // A job that got past the lock reaches the processor, which holds it: that ends the wait too.
        // Nothing may wait on a pipe at the name: one that does is let go, and the queue ends.
        ASSERT_TRUE(endsWithoutAWriter(lock, [&] {
            main.pump();
            return (status(q, refused.id) == JobStatus::failed || !processor.started().empty()) && q.leftoversSwept();
        })) << "the job or the start waited on what stands at the lock file's name";
        const std::string sentence = byId(q, refused.id).run.error.value_or("");
        EXPECT_NE(sentence.find(row.says), std::string::npos) << sentence;
    }
    EXPECT_EQ(processor.started(), std::vector<std::string>{}) << "no job ran";
    if (!noFullDisk.empty()) GTEST_SKIP() << "no tmpfs could be mounted for a full disk (needs root): " << noFullDisk;
}

// Someone deletes the lock file (an empty file with no explanation) while a run lives, paused past the
// bound: a start that makes a new one proves nothing by it about the lines the run wrote before. The
// run takes the new file at its next move, so a start judges that move by it: nothing while the run
// lives, and that move's copy once the run is gone (the first stays: its lock file is gone for good).
TEST_F(QueueFixture, ALockFileDeletedUnderALiveRunProvesNothingOfItsLines) {
    const TwoRuns runs(*this);
    const fs::path firstCopy = runs.compressed / "IMG_0101__Pressbloom.mov", laterCopy = runs.compressed / "IMG_0102__Pressbloom.mov";
    {
        QueueManager first(store(), processor, nullptr, main, runs.options);
        first.enqueue({runs.running});
        first.start();
        ASSERT_TRUE(startedCount(1));
        placeAsARunDoes(runs.journal, runs.running, firstCopy);
        fs::remove(JournalLocks::fileFor(runs.journal.path()));
        EXPECT_FALSE(runs.anotherStartTakes(firstCopy)) << "a lock file made since proves nothing";
        placeAsARunDoes(runs.journal, runs.running, laterCopy);
        EXPECT_FALSE(runs.anotherStartTakes(laterCopy)) << "the run took the new lock file before its move";
        EXPECT_TRUE(fs::exists(firstCopy));
    }
    EXPECT_TRUE(runs.anotherStartTakes(laterCopy)) << "the run is gone, and its move named the lock file there";
    EXPECT_TRUE(fs::exists(firstCopy));
}

// The start-up removal judges a line only once it is older than the bound (a run of an earlier version
// held no lock), and its pass after the bound asks the lock again: a run that lives then keeps its copy.
TEST_F(QueueFixture, TheStartUpRemovalWaitsOutTheBoundAndAsksTheLockAfterIt) {
    const fs::path out = dir / "out", compressed = out / "Compressed", copy = compressed / "IMG_0404__Pressbloom.mov";
    fs::create_directories(compressed);
    const auto left = job("IMG_0404.MOV");
    const Journal journal(left.options.journalPath);
    const auto sweepWith = [&](Seconds bound) {
        return StartUpSweep{.settingsFolders = JobFolders{compressed.string(), (out / "Originals").string(),
                                                          (out / "Temp").string(), journal.path().string()},
                            .leftoverAge = bound,
                            .journalLocks = std::make_shared<JournalLocks>()};
    };
    auto live = std::make_unique<JournalLocks>();
    ASSERT_EQ(live->hold(journal.path()), std::nullopt);
    placeAsARunDoes(journal, left, copy);
    const StartUpSweep::Listed listed{.readAt = Clock::now()};

    live.reset(); // the run is gone, but its line is younger than the bound
    sweepWith(TemporaryFiles::leftoverAge).run({}, listed, {});
    EXPECT_TRUE(fs::exists(copy)) << "within the bound";

    live = std::make_unique<JournalLocks>();
    ASSERT_EQ(live->hold(journal.path()), std::nullopt);
    const auto aged = sweepWith(Seconds(0.2));
    aged.run({}, listed, {});
    aged.runAgainOnceAged(listed, {});
    EXPECT_TRUE(fs::exists(copy)) << "past the bound while a run lives";
    live.reset();
    aged.runAgainOnceAged(listed, {});
    EXPECT_FALSE(fs::exists(copy)) << "past the bound once no run lives";
}
