// The journal: its line format, safe appends from many writers, the incremental cache and the queries.
#include "queue/Journal.h"

#include "TestSupport.h"
#include "runtime/AtomicFile.h"
#include "runtime/FileWrites.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

Journal::Record record(std::string status, std::string asset, std::string filename = "clip.mov") {
    Journal::Record r;
    r.timestamp = 1765432100.5;
    r.status = std::move(status);
    r.assetIdentifier = std::move(asset);
    r.filename = std::move(filename);
    return r;
}

std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void appendRaw(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

} // namespace

TEST(Journal, FirstAppendCreatesTheFolderAndOneCompactLine) {
    TempDir dir;
    Journal journal(dir / "out/root/journal.jsonl");
    auto r = record("validated", "file:/videos/a b/clip.mov");
    r.sourceSize = 1000;
    r.warnings = std::vector<std::string>{"w1"};
    r.compressedPath = "/videos/a b/clip__Pressbloom.mov";
    r.kind = "video";
    journal.append(r);
    std::string text = readFile(journal.path());
    EXPECT_EQ(text,
              "{\"timestamp\":1765432100.5,\"status\":\"validated\",\"assetIdentifier\":\"file:/videos/a b/clip.mov\","
              "\"filename\":\"clip.mov\",\"sourceSize\":1000,\"warnings\":[\"w1\"],"
              "\"compressedPath\":\"/videos/a b/clip__Pressbloom.mov\",\"kind\":\"video\"}\n");
    EXPECT_EQ(JournalCache::shared().records(journal.path()), std::vector<Journal::Record>{r});
}

TEST(Journal, InvalidUtf8NamesNeverStopAWrite) {
    TempDir dir;
    Journal journal(dir / "journal.jsonl");
    journal.append(record("skipped", "file:/v/\xff\xfe.mov", "\xff\xfe.mov"));
    auto all = JournalCache::shared().records(journal.path());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].filename, "\xEF\xBF\xBD\xEF\xBF\xBD.mov");
}

TEST(Journal, ConcurrentAppendsFromThreadsAndProcessesKeepEveryLine) {
    TempDir dir;
    Journal journal(dir / "journal.jsonl");
    constexpr int writers = 6, perWriter = 80;
    auto work = [&](int writer) {
        for (int i = 0; i < perWriter; ++i) {
            auto r = record("validated", "w" + std::to_string(writer) + "-" + std::to_string(i));
            r.message = std::string(500, 'x'); // long lines make torn writes likelier
            journal.append(r);
        }
    };
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            work(100 + p);
            _exit(0);
        }
        children.push_back(pid);
    }
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < writers; ++t) threads.emplace_back(work, t);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto all = lines(journal.path());
    EXPECT_EQ(all.size(), size_t((writers + 2) * perWriter));
    for (const auto& line : all) ASSERT_TRUE(Journal::parseLine(line)) << line.substr(0, 80);
    EXPECT_EQ(journal.completedAssetIdentifiers().size(), size_t((writers + 2) * perWriter));
}

TEST(Journal, AppendAfterATornLineStartsOnAFreshLine) {
    TempDir dir;
    Journal journal(dir / "journal.jsonl");
    journal.append(record("validated", "a"));
    appendRaw(journal.path(), "{\"timestamp\":1,\"status\":\"valid"); // a crash mid-line
    journal.append(record("validated", "b"));
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"a", "b"}));
}

TEST(Journal, FailedAppendIsPrintedAndLosesOnlyThatLine) {
    TempDir dir;
    writeFile(dir / "blocker", "not a folder");
    Journal journal(dir / "blocker/journal.jsonl");
    testing::internal::CaptureStdout();
    journal.append(record("validated", "a"));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Could not write journal: ", 0), 0u) << printed;
    EXPECT_TRUE(journal.completedAssetIdentifiers().empty());
}

// A folder or a pipe in the journal's place reads as an empty journal at once, and a write to it
// says what is wrong instead of waiting or failing with a raw error.
TEST(Journal, AFolderOrAPipeInItsPlaceReadsAsEmptyAndRefusesWrites) {
    TempDir dir;
    fs::create_directory(dir / "folder.jsonl");
    for (const auto* name : {"folder.jsonl", "fifo.jsonl"}) {
        SCOPED_TRACE(name);
        Journal journal(dir / name);
        std::string printed;
        auto use = [&] {
            EXPECT_TRUE(journal.completedAssetIdentifiers().empty());
            testing::internal::CaptureStdout();
            journal.append(record("validated", "a"));
            printed = testing::internal::GetCapturedStdout();
        };
        if (fs::exists(dir / name)) use();
        else EXPECT_TRUE(returnsPromptlyOnFifo(dir / name, use));
        EXPECT_NE(printed.find("is a folder, a pipe or a device instead of a file"), std::string::npos) << printed;
    }
}

// A line the job's result depends on is never lost in silence: whatever stands in the journal's
// place is told before any work and again when the line is written, and so is a full disk.
TEST(Journal, ALineThatMustBeWrittenFailsAloud) {
    TempDir dir;
    fs::create_directory(dir / "folder.jsonl");
    fs::create_symlink("/dev/null", dir / "device.jsonl");
    fs::create_symlink("loop.jsonl", dir / "loop.jsonl");
    for (const auto* name : {"folder.jsonl", "fifo.jsonl", "device.jsonl", "loop.jsonl"}) {
        SCOPED_TRACE(name);
        const Journal journal(dir / name);
        auto use = [&] {
            const auto refusal = journal.notWritable();
            ASSERT_TRUE(refusal.has_value());
            EXPECT_NE(refusal->find("is a folder, a pipe or a device instead of a file"), std::string::npos) << *refusal;
            try {
                journal.appendOrThrow(record("validated", "a"));
                ADD_FAILURE() << "written";
            } catch (const FileError& e) {
                EXPECT_EQ(e.what(), *refusal);
            }
        };
        if (fs::exists(fs::symlink_status(dir / name))) use();
        else EXPECT_TRUE(returnsPromptlyOnFifo(dir / name, use));
    }

    const Journal journal(dir / "journal.jsonl");
    EXPECT_EQ(journal.notWritable(), std::nullopt) << "a journal not made yet is made by its first line";
    journal.append(record("validated", "a"));
    {
        FileWrites::ScopedFailure full(ENOSPC);
        try {
            journal.appendOrThrow(record("validated", "b"));
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_EQ(e.error(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(journal.completedAssetIdentifiers(), KeySet{"a"});
}

TEST(JournalCache, SkipsBadLinesAndCountsAPartialLineOnce) {
    TempDir dir;
    fs::path file = dir / "journal.jsonl";
    std::string good = dumpJson(Journal::toJson(record("validated", "a")));
    writeFile(file, good + "\n" + "garbage\n" + "\n" +
                        "{\"timestamp\":1,\"status\":\"validated\",\"assetIdentifier\":\"nofilename\"}\n" +
                        "{\"timestamp\":\"soon\",\"status\":\"validated\",\"assetIdentifier\":\"x\",\"filename\":\"f\"}\n");
    auto& cache = JournalCache::shared();
    EXPECT_EQ(cache.records(file).size(), 1u);

    const Journal journal(file);
    EXPECT_EQ(journal.completedAssetIdentifiers(), KeySet{"a"});

    std::string next = dumpJson(Journal::toJson(record("validated", "b")));
    appendRaw(file, next); // no line feed yet
    EXPECT_EQ(cache.records(file).size(), 2u);
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"a", "b"}));
    EXPECT_EQ(journal.linesOf("b").size(), 1u);
    appendRaw(file, "\n" + dumpJson(Journal::toJson(record("archived", "c"))).substr(0, 20));
    auto all = cache.records(file);
    ASSERT_EQ(all.size(), 2u); // the half line does not read yet
    EXPECT_EQ(all[1].assetIdentifier, "b");
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"a", "b"}));
    EXPECT_EQ(journal.linesOf("b").size(), 1u) << "the line read before its line feed came is taken once";
    EXPECT_TRUE(journal.linesOf("c").empty());
}

// A line is a record when it is one object whose required keys hold values of their types and whose
// other known keys hold their type or null, whatever else it holds; a key given twice counts as its
// last value. The digest's read, which keeps fewer fields, takes the same lines.
TEST(Journal, ALineIsARecordWhenItsKnownKeysHoldTheirTypes) {
    const std::string base = R"("timestamp":1,"status":"validated","assetIdentifier":"a","filename":"f")";
    const auto object = [&](const std::string& more) { return "{" + base + more + "}"; };
    const struct {
        const char* why;
        std::string line;
        bool record;
    } cases[]{
        {"the required keys", object(""), true},
        {"unknown keys, nested", object(R"(,"later":{"status":5,"x":[1,{"y":null}]},"runs":[[1],"r"])"), true},
        {"null for an optional key", object(R"(,"sourceSize":null,"warnings":null,"kind":null)"), true},
        {"an empty list", object(R"(,"warnings":[])"), true},
        {"whole numbers for seconds", object(R"(,"elapsedSeconds":3)"), true},
        {"a negative size", object(R"(,"sourceSize":-5)"), true},
        {"a key given twice, last of its type", object(R"(,"kind":1,"kind":"photo")"), true},
        {"white space around", "  " + object("") + " \r", true},
        {"an escape and a name past ASCII", object(R"(,"kind":"ph\u006fto","message":"été")"), true},
        {"an exponent", object(R"(,"elapsedSeconds":25e-1)"), true},
        {"null for a required key", object(R"(,"status":null)"), false},
        {"a required key missing", R"({"timestamp":1,"status":"validated","assetIdentifier":"a"})", false},
        {"a text for a number", R"({"timestamp":"soon","status":"validated","assetIdentifier":"a","filename":"f"})", false},
        {"a fraction for a size", object(R"(,"sourceSize":1.5)"), false},
        {"a leading zero", object(R"(,"sourceSize":01)"), false},
        {"a comma before the end", object(R"(,"kind":"photo",)"), false},
        {"a size past the largest", object(R"(,"sourceSize":9223372036854775808)"), false},
        {"a number past any", object(R"(,"elapsedSeconds":1e999)"), false},
        {"a number in a list", object(R"(,"warnings":["w",1])"), false},
        {"a list in a list", object(R"(,"originalPaths":["p",["q"]])"), false},
        {"an object in a list", object(R"(,"errors":[{"status":"x"}])"), false},
        {"a text for a list", object(R"(,"warnings":"w")"), false},
        {"a number for a flag", object(R"(,"importVerified":1)"), false},
        {"an object for a text", object(R"(,"kind":{"a":1})"), false},
        {"a list for a text", object(R"(,"compressedPath":["c"])"), false},
        {"a key given twice, last of another type", object(R"(,"kind":"photo","kind":1)"), false},
        {"a list of records", "[" + object("") + "]", false},
        {"two objects", object("") + object(""), false},
        {"something after the object", object("") + " x", false},
        {"a cut line", object("").substr(0, 40), false},
        {"a byte that is no text", object(",\"kind\":\"\xff\""), false},
    };
    for (const auto& c : cases)
        for (const auto keep : {Journal::Fields::all, Journal::Fields::digest})
            EXPECT_EQ(Journal::parseLine(c.line, keep).has_value(), c.record)
                << c.why << (keep == Journal::Fields::digest ? ", the digest's read" : "");

    const auto nested = Journal::parseLine(cases[1].line);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->status, "validated") << "a key inside an unknown key's value is not the line's";
    EXPECT_EQ(Journal::parseLine(cases[6].line)->kind, "photo");
    EXPECT_EQ(Journal::parseLine(cases[3].line)->warnings, std::vector<std::string>{});
    EXPECT_EQ(Journal::parseLine(cases[4].line)->elapsedSeconds, Seconds(3));
    EXPECT_EQ(Journal::parseLine(cases[8].line)->kind, "photo");
    EXPECT_EQ(Journal::parseLine(cases[9].line)->elapsedSeconds, Seconds(2.5));

    // Every field written reads back; the digest's read keeps what it reads.
    auto full = record("archiving", "A", "a.heic");
    full.sourceSize = 3;
    full.destinationSize = 2;
    full.savingBytes = 1;
    full.elapsedSeconds = Seconds(2.5);
    full.errors = std::vector<std::string>{"e"};
    full.warnings = std::vector<std::string>{"w1", "w2"};
    full.message = "m";
    full.compressedPath = "/c/a.heic";
    full.originalPath = "/o/a.heic";
    full.originalPaths = std::vector<std::string>{"/o/a.heic", "/o/a.mov"};
    full.importedAssetIdentifier = "A-copy";
    full.importVerified = true;
    full.fieldsCopied = false;
    full.kind = "livePhoto";
    full.placedFrom = "/t/a.heic";
    full.placedFile = "1:2:3:4.5";
    full.fileVerdict = true;
    const std::string line = dumpJson(Journal::toJson(full));
    EXPECT_EQ(Journal::parseLine(line), full);
    const auto digest = Journal::parseLine(line, Journal::Fields::digest);
    ASSERT_TRUE(digest);
    EXPECT_EQ(std::tie(digest->timestamp, digest->status, digest->assetIdentifier, digest->compressedPath,
                       digest->originalPath, digest->originalPaths, digest->importedAssetIdentifier, digest->kind,
                       digest->placedFile, digest->fileVerdict),
              std::tie(full.timestamp, full.status, full.assetIdentifier, full.compressedPath, full.originalPath,
                       full.originalPaths, full.importedAssetIdentifier, full.kind, full.placedFile, full.fileVerdict));
}

// The journal is read a chunk at a time: a record cut by a chunk boundary anywhere (inside it, just
// before its line feed, just after it) reads whole; a line longer than any record is passed over
// without ending the read, and the record after it, cut by a boundary too, reads; the cut last line
// is not cached.
TEST(JournalCache, ReadsInChunksWhereverTheyCutTheLines) {
    TempDir dir;
    fs::path file = dir / "journal.jsonl";
    const std::uint64_t chunk = JournalCache::chunkBytes;
    std::string text;
    std::vector<std::string> ids;
    const auto add = [&](std::size_t messageBytes) {
        auto r = record("validated", "a" + std::to_string(ids.size()));
        r.message = std::string(messageBytes, 'm');
        text += dumpJson(Journal::toJson(r)) + "\n";
        ids.push_back(r.assetIdentifier);
    };
    // A record whose line feed is the byte before `end`.
    const auto fillTo = [&](std::uint64_t end) {
        auto r = record("validated", "a" + std::to_string(ids.size()));
        r.message = "";
        const std::size_t bare = dumpJson(Journal::toJson(r)).size() + 1;
        ASSERT_GT(end, text.size() + bare);
        add(std::size_t(end - text.size()) - bare);
        ASSERT_EQ(text.size(), end);
    };
    fillTo(chunk - 40);
    add(100); // cut inside
    fillTo(2 * chunk + 1);
    add(100); // the line feed before it is the next chunk's first byte
    fillTo(3 * chunk);
    add(100); // starts a chunk
    text += std::string(JournalCache::maxLineBytes + 1, 'x') + "\n";
    const std::uint64_t next = (text.size() / chunk + 1) * chunk;
    fillTo(next - 40);
    add(100); // cut inside, after the long line
    const std::string last = dumpJson(Journal::toJson(record("validated", "last")));
    writeFile(file, text + last.substr(0, last.size() / 2));
    auto& cache = JournalCache::shared();
    auto read = cache.records(file);
    ASSERT_EQ(read.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(read[i].assetIdentifier, ids[i]) << i;

    appendRaw(file, last.substr(last.size() / 2) + "\n");
    read = cache.records(file);
    ASSERT_EQ(read.size(), ids.size() + 1);
    EXPECT_EQ(read.back().assetIdentifier, "last");
}

TEST(JournalCache, ReplacedOrCutFileIsReadFromTheStartGrownFileIsNot) {
    TempDir dir;
    fs::path file = dir / "journal.jsonl";
    Journal journal(file);
    // Lines longer than the first bytes the cache compares, so a change after them is not seen as a new file.
    const auto line = [](const char* id) { return record("validated", id, std::string(300, 'f')); };
    journal.append(line("a"));
    journal.append(line("b"));
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"a", "b"}));
    // A grown file is read from where the last read ended: a line changed before it is not read again.
    std::string text = readFile(file);
    text[text.rfind("\"b\"") + 1] = 'q';
    writeFile(file, text);
    journal.append(line("c"));
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"a", "b", "c"}));

    // Same size, other first bytes.
    text = readFile(file);
    std::string replaced;
    for (const char* id : {"x", "y", "z"}) replaced += dumpJson(Journal::toJson(line(id))) + "\n";
    ASSERT_EQ(replaced.size(), text.size());
    writeFile(file, replaced);
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"x", "y", "z"}));

    // Cut shorter than where the last read ended, with the same first bytes: read again from the
    // start, and a line appended after the cut is read once.
    text = readFile(file);
    writeFile(file, text.substr(0, text.find('\n') + 1));
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"x"}));
    journal.append(line("w"));
    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"w", "x"}));
    EXPECT_EQ(journal.linesOf("w").size(), 1u);

    fs::remove(file);
    EXPECT_TRUE(journal.completedAssetIdentifiers().empty());
}

TEST(Journal, Queries) {
    TempDir dir;
    Journal journal(dir / "journal.jsonl");
    auto withImport = [](std::string status, std::string asset, std::string copy) {
        auto r = record(std::move(status), std::move(asset));
        r.importedAssetIdentifier = std::move(copy);
        return r;
    };
    journal.append(record("archived", "A"));
    journal.append(record("validated", "A"));
    journal.append(record("imported", "B"));
    journal.append(withImport("imported", "C", "C")); // names itself: not a copy
    auto verified = withImport("imported", "D", "D-copy");
    verified.importVerified = true;
    journal.append(verified);
    auto fields = record("fields_copied", "D");
    fields.fieldsCopied = true;
    journal.append(fields);
    journal.append(withImport("import_rejected", "D", "other")); // names another copy: D's entry stays
    auto live = withImport("imported", "E", "E-copy");
    live.importVerified = true;
    live.warnings = std::vector<std::string>{ // as an earlier version worded it
        "Live is turned off on the original, but Photos did not turn it off on the copy: the copy plays as a Live Photo."};
    journal.append(live);
    journal.append(withImport("imported", "F", "F-copy"));
    journal.append(withImport("import_rejected", "F", "F-copy"));
    auto g = withImport("imported", "G", "G-copy");
    g.importVerified = true;
    g.fieldsCopied = true;
    journal.append(g);
    journal.append(withImport("imported", "G", "G-copy2")); // a new copy starts from false flags
    auto again = withImport("imported", "H", "H-copy");
    again.importVerified = true;
    again.warnings = std::vector<std::string>{Journal::notImportedAgainWarning};
    journal.append(again);

    EXPECT_EQ(journal.completedAssetIdentifiers(), (KeySet{"A"}));
    EXPECT_EQ(journal.importedCopyIdentifiers(),
              (KeySet{"D-copy", "E-copy", "F-copy", "G-copy", "G-copy2", "H-copy", "other"}));
    const std::map<std::string, std::optional<Journal::ImportedCopy>> expected{
        {"A", std::nullopt},
        {"B", std::nullopt},
        {"C", Journal::ImportedCopy{"C", false, false}},
        {"D", Journal::ImportedCopy{"D-copy", true, true}},
        {"E", Journal::ImportedCopy{"E-copy", false, false}},
        {"F", std::nullopt},
        {"G", Journal::ImportedCopy{"G-copy2", false, false}},
        {"H", Journal::ImportedCopy{"H-copy", false, false}},
    };
    for (const auto& [asset, copy] : expected) EXPECT_EQ(journal.importedCopy(asset), copy) << asset;
}

// One item's lines come back whole and in file order from where they start, whatever else lies
// between them, with no line of another item that shares a prefix of its name.
TEST(Journal, AnItemsLinesAreReadBackInFileOrder) {
    TempDir dir;
    const Journal journal(dir / "journal.jsonl");
    EXPECT_TRUE(journal.linesOf("A").empty()) << "no journal yet";
    const auto line = [](const char* status, const char* item, std::size_t messageBytes) {
        auto r = record(status, item);
        r.message = std::string(messageBytes, 'm'); // longer than one read of a line back
        return r;
    };
    const std::vector<Journal::Record> written{line("placing", "A", 9000), line("validated", "A/L0", 10),
                                               line("archived", "A", 0), line("imported", "B", 5000),
                                               line("validated", "A", 5000)};
    for (const auto& r : written) journal.append(r);
    EXPECT_EQ(journal.linesOf("A"), (std::vector<Journal::Record>{written[0], written[2], written[4]}));
    EXPECT_EQ(journal.linesOf("A/L0"), std::vector<Journal::Record>{written[1]});
    journal.append(line("error", "A", 1));
    const auto read = journal.linesOf("A");
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read.back().status, "error");
    EXPECT_TRUE(journal.linesOf("C").empty());
}

// An item is done by its last "validated" line, unless a later "error" line of the item names that
// very copy: the copy was gone when its job ended, so the item may be queued again.
TEST(Journal, AnErrorNamingTheValidatedCopyWithdrawsIt) {
    const auto line = [](const char* status, const char* item, std::optional<std::string> copy) {
        auto r = record(status, item);
        r.compressedPath = std::move(copy);
        return r;
    };
    const auto done = line("validated", "A", "/c/a.mov"), gone = line("error", "A", "/c/a.mov");
    struct Case {
        const char* why;
        std::vector<Journal::Record> lines;
        bool completed;
    };
    const Case cases[] = {
        {"validated", {done}, true},
        {"its copy withdrawn", {done, gone}, false},
        {"validated again since", {done, gone, done}, true},
        {"withdrawn before it was validated", {gone, done}, true},
        {"an error naming no copy", {done, line("error", "A", std::nullopt)}, true},
        {"an error naming another copy", {done, line("error", "A", "/c/a 2.mov")}, true},
        {"another item's error naming the copy", {done, line("error", "B", "/c/a.mov")}, true},
    };
    // Read once at the end, and read after every line: a withdrawal holds whether or not the line
    // it withdraws was read in an earlier read (a start's, then the running program's).
    for (const bool readEachLine : {false, true})
        for (const auto& c : cases) {
            TempDir dir;
            const Journal journal(dir / "journal.jsonl");
            journal.append(record("validated", "B")); // another item's line between, which stays done
            for (const auto& l : c.lines) {
                journal.append(l);
                if (readEachLine) journal.completedAssetIdentifiers();
            }
            const auto completed = journal.completedAssetIdentifiers();
            EXPECT_EQ(completed.contains("A"), c.completed) << c.why << (readEachLine ? ", read after each line" : "");
            EXPECT_TRUE(completed.contains("B")) << c.why;
        }
}

// A photo is settled by its last line: kept as it is, or failed for a verdict on the file; any other
// later line of it unsettles it, and a later settling line settles it again.
TEST(Journal, APhotosLastLineDecidesWhetherItIsSettled) {
    const auto line = [](const char* status, const char* item, std::optional<bool> verdict = std::nullopt,
                         const char* kind = "photo") {
        auto r = record(status, item);
        r.kind = kind;
        r.fileVerdict = verdict;
        return r;
    };
    const auto kept = line("skipped", "A"), unreadable = line("error", "A", true), failed = line("error", "A", false),
               done = line("validated", "A");
    struct Case {
        const char* why;
        std::vector<Journal::Record> lines;
        bool settled;
    };
    const Case cases[] = {
        {"kept as it is", {kept}, true},
        {"unreadable", {unreadable}, true},
        {"kept, then validated", {kept, done}, false},
        {"kept, validated, kept again", {kept, done, kept}, true},
        {"unreadable, then failed for another reason", {unreadable, failed}, false},
        {"failed, then unreadable", {failed, unreadable}, true},
        {"validated, then kept", {done, kept}, true},
        {"a video kept as it is", {line("skipped", "A", std::nullopt, "video")}, false},
    };
    // Read once at the end, and read after every line: the last line decides whether the lines
    // before it were read in the same read or an earlier one.
    for (const bool readEachLine : {false, true})
        for (const auto& c : cases) {
            TempDir dir;
            const Journal journal(dir / "journal.jsonl");
            journal.append(line("skipped", "B")); // another photo, which stays settled
            for (const auto& l : c.lines) {
                journal.append(l);
                journal.append(line("archived", "C")); // lines of other photos between
                if (readEachLine) journal.sets();
            }
            const auto settled = journal.sets().settledPhotos;
            EXPECT_EQ(settled.contains("A"), c.settled) << c.why << (readEachLine ? ", read after each line" : "");
            EXPECT_EQ(settled, c.settled ? (KeySet{"A", "B"}) : (KeySet{"B"})) << c.why;
        }
}

// Thousands of items, as a library's journal holds: each withdrawal still finds its own item's copy.
TEST(Journal, WithdrawalsFindTheirItemsAmongThousands) {
    TempDir dir;
    const Journal journal(dir / "journal.jsonl");
    const auto line = [](const char* status, int item) {
        auto r = record(status, "item-" + std::to_string(item));
        r.compressedPath = "/c/" + std::to_string(item) + ".heic";
        return r;
    };
    constexpr int items = 5000;
    for (int i = 0; i < items; ++i) journal.append(line("validated", i));
    for (int i = 0; i < items; i += 3) journal.append(line("error", i));
    const auto completed = journal.completedAssetIdentifiers();
    EXPECT_EQ(completed.size(), size_t(items - (items + 2) / 3));
    for (int i : {0, 1, 2, 3, 4998, 4999})
        EXPECT_EQ(completed.contains("item-" + std::to_string(i)), i % 3 != 0) << i;
}

// A "validated" or "archived" line finishes only the moves of its own run: a failed run of the same
// item, cleared while a new run works, keeps its moves unfinished for their removal. Lines of earlier
// versions name no run, and among themselves finish as before.
TEST(Journal, AFinishingLineFinishesOnlyTheMovesOfItsOwnRun) {
    const auto line = [](const char* status, std::optional<std::string> run, const char* path) {
        auto r = record(status, "A");
        r.run = std::move(run);
        r.placedFile = "1:2:3:4.5";
        (std::string_view(status).starts_with("arch") ? r.originalPath : r.compressedPath) = path;
        return r;
    };
    TempDir dir;
    const Journal journal(dir / "journal.jsonl");
    for (const auto& r : {line("placing", "F/1", "/c/a.heic"), line("archiving", "F/1", "/o/a.jpg"),
                          line("placing", std::nullopt, "/c/older.heic"), line("placing", "N/1", "/c/a 2.heic"),
                          line("archiving", "N/1", "/o/a 2.jpg"), line("validated", "N/1", "/c/a 2.heic"),
                          line("validated", std::nullopt, "/c/older 2.heic")})
        journal.append(r);
    std::vector<std::string> open;
    for (const auto& move : journal.unfinishedMoves()) open.push_back(*Journal::movedPath(move.line));
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{"/c/a.heic", "/o/a.jpg"}));
}

TEST(Journal, WarningsDenyVerificationInTheirCurrentAndEarlierWordings) {
    const struct {
        std::string warning;
        bool denies;
    } cases[]{
        {Journal::liveNotTurnedOffWarning, true},
        {Journal::notImportedAgainWarning, true},
        {Journal::notImportedAgainPhotoWarning, true},
        {"Live is turned off on the original, but Photos did not turn it off on the copy: the copy plays as a Live Photo.",
         true},
        {"Not imported again: a copy of this clip is already in Photos (imported earlier by Pressbloom).", true},
        {"Not imported again: a copy of this photo is already in Photos (imported earlier by Pressbloom).", true},
        {"Not imported again: a copy of this clip is already in Photos", false},
        {"Imported copy: not marked as Action Mode in the library. The video itself isn't affected.", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Journal::deniesVerification(c.warning), c.denies) << c.warning;
}

// A run's "validated" line finishes every file it moved into place, named in it or not (a Live
// Photo's still beside the video it names): an unfinished line of another run naming such a path
// then names finished work, which no removal takes.
TEST(Journal, EveryFileAFinishedRunPlacedIsFinishedWork) {
    TempDir dir;
    const Journal journal(dir / "journal.jsonl");
    const auto move = [](const char* status, const char* item, const std::string& path) {
        auto r = record(status, item);
        (std::string_view(status) == "placing" ? r.compressedPath : r.originalPath) = path;
        r.placedFile = "1:2:3:4.5";
        return r;
    };
    auto done = record("validated", "pair");
    done.compressedPath = "/c/IMG_1__Pressbloom.mov";
    for (const auto& r : {move("placing", "cleared", "/c/IMG_1__Pressbloom.jpg"), move("placing", "cleared", "/c/Other__Pressbloom.jpg"),
                          move("archiving", "cleared", "/o/IMG_1.JPG"), move("placing", "pair", "/c/IMG_1__Pressbloom.mov"),
                          move("placing", "pair", "/c/IMG_1__Pressbloom.jpg"), move("archiving", "pair", "/o/IMG_1.JPG"), done})
        journal.append(r);
    std::map<std::string, bool> finished; // the cleared item's unfinished paths
    for (const auto& [line, pathFinished] : journal.unfinishedMoves()) {
        EXPECT_EQ(line.assetIdentifier, "cleared") << "the pair's run finished all its moves";
        finished[*Journal::movedPath(line)] = pathFinished;
    }
    EXPECT_EQ(finished, (std::map<std::string, bool>{{"/c/IMG_1__Pressbloom.jpg", true},
                                                     {"/c/Other__Pressbloom.jpg", false},
                                                     {"/o/IMG_1.JPG", true}}));
}
