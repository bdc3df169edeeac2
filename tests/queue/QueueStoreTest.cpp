// queue.json: format, unreadable files, migration, repair after a crash, and the second process.
#include "QueueTestSupport.h"
#include "runtime/MadePaths.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/Uuid.h"

#include <iostream>
#include <regex>
#include <sstream>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// `text` without the first character of the first `part` in it: "\"," loses a closing quote.
std::string withoutFirst(std::string text, const std::string& part) {
    text.erase(text.find(part), 1);
    return text;
}

std::vector<fs::path> asideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("queue.json.unreadable-", 0) == 0) found.push_back(e.path());
    return found;
}

} // namespace

TEST_F(QueueFixture, SavedFileIsCompactWithPlainSlashesAndWholeSecondDates) {
    EXPECT_TRUE(store().load().jobs.empty()); // no file yet
    auto j = job("clip.mov");
    j.addedAt = baseTime() + milliseconds(750);
    j.result.outputPath = "/videos/out/clip__Pressbloom.mov";
    store().save({j}); // creates the folder
    std::string text = readFile(store().path);
    EXPECT_EQ(text.rfind("{\"version\":1,\"jobs\":[{", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find("\"2026-12-12T09:00:00Z\""), std::string::npos);
    auto loaded = store().load().jobs;
    ASSERT_EQ(loaded.size(), 1u);
    j.addedAt = baseTime();
    EXPECT_EQ(loaded[0], j);
}

// tests/fixtures/queue/queue.json was written by an earlier version: a pending HDR clip, a completed
// video with its archive, a completed Live Photo, a failed and a running job.
TEST_F(QueueFixture, AFileWrittenByAnEarlierVersionLoadsAndSavesBackByteForByte) {
    const std::string original = readFile(fixturesDir() / "queue" / "queue.json");
    ASSERT_FALSE(original.empty());
    writeFile(store().path, original);
    auto jobs = store().load().jobs;
    ASSERT_EQ(jobs.size(), 5u);

    EXPECT_EQ(jobs[0].run.status, JobStatus::pending);
    EXPECT_EQ(jobs[0].snapshot.dolbyVision, "84");
    EXPECT_EQ(jobs[0].snapshot.frameRate, 29.97);
    EXPECT_EQ(jobs[0].snapshot.creationDate, baseTime() - hours(24));
    EXPECT_EQ(jobs[0].options.temporaryDirectory, "/videos/Pressbloom/Temp");

    const EncodeJob& done = jobs[1];
    EXPECT_EQ(done.run.status, JobStatus::completed);
    EXPECT_EQ(done.run.finishedAt, baseTime() + seconds(75));
    EXPECT_EQ(done.run.elapsed, Seconds(64.75));
    EXPECT_EQ(done.result.originalPaths->size(), 2u);
    EXPECT_EQ(done.result.outputSize, 1200);
    EXPECT_EQ(done.result.actualEncoder, Encoder::libx265);
    EXPECT_EQ(done.attempts, 2);
    EXPECT_TRUE(done.ignoreJournal);
    EXPECT_EQ(done.result.originalDeletedAt, baseTime() + hours(2));

    const EncodeJob& live = jobs[2];
    EXPECT_EQ(live.kind, MediaKind::livePhoto);
    EXPECT_TRUE(live.source.isPhotos());
    EXPECT_EQ(live.result.pairSizes->parts.size(), 2u);
    EXPECT_EQ(live.result.photoResize->to.height, 2667);
    EXPECT_EQ(live.result.importVerified, true);
    EXPECT_EQ(live.result.fieldsCopied, false);

    EXPECT_EQ(jobs[3].run.error, "The video could not be decoded.");
    EXPECT_TRUE(jobs[3].run.wasInterrupted);
    EXPECT_EQ(jobs[4].run.status, JobStatus::running);
    EXPECT_EQ(jobs[4].run.partialPath, "/videos/Pressbloom/Compressed/running.partial.mov");

    fs::remove(store().path);
    store().save(jobs);
    // Each job now ends with its id again, which tells a job's text from one that lost its end to another's.
    Json withClosingIds = *parseJson(original);
    for (auto& j : withClosingIds["jobs"]) j["closingId"] = j["id"];
    EXPECT_EQ(readFile(store().path), dumpJson(withClosingIds)) << "same keys, same order, same forms";
}

// Jobs queued together share their profile and options text, which a load reads once: every job
// must still read as its own text alone does, whatever its neighbours hold, and save back as it was.
TEST_F(QueueFixture, JobsThatShareTheirSettingsReadAsEachTextAloneDoes) {
    const auto text = [&](const std::string& name, const std::function<void(Json&)>& change = {}) {
        Json j = Json(job(name));
        if (change) change(j);
        return dumpJson(j);
    };
    Json text18 = Json(job("g"));
    text18["profile"]["sdrCRF"] = 18;
    // (A key named twice makes a job unreadable: see the jobs that do not read.)
    const std::vector<std::string> texts{
        text("a"),
        text("b"), // the same settings as a
        text("c", [](Json& j) { j["options"]["compressedDirectory"] = "/elsewhere/Compressed"; }),
        text("d", [](Json& j) { j["profile"]["sdrCRF"] = 30; }),
        text("e"), // a's settings again, after others
        text("g", [&](Json& j) { j["profile"] = text18["profile"]; }),
        // A key written with an escape names the same member.
        std::regex_replace(text("h"), std::regex(R"("options")"), R"("opti\u006fns")"),
    };
    std::string document = "{\"version\":1,\"jobs\":[";
    for (std::size_t i = 0; i < texts.size(); ++i) document += (i ? "," : "") + texts[i];
    document += "]}";
    writeFile(store().path, document);
    const auto loaded = store().load();
    EXPECT_EQ(loaded.problem, std::nullopt);
    ASSERT_EQ(loaded.jobs.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(loaded.jobs[i], parseJson(texts[i])->get<EncodeJob>());
    }
    EXPECT_EQ(loaded.jobs[2].options.compressedDirectory, "/elsewhere/Compressed");
    EXPECT_EQ(loaded.jobs[3].profile.sdrCRF, 30);
    EXPECT_EQ(loaded.jobs[4].options, loaded.jobs[0].options);
    EXPECT_EQ(loaded.jobs[5].profile.sdrCRF, 18);

    // Saved back with one job changed, every other job's text is as it was.
    auto q = makeQueue();
    ASSERT_EQ(q->jobs().size(), texts.size());
    q->cancel({loaded.jobs[1].id});
    q->flush();
    const std::string saved = readFile(store().path);
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (i != 1) {
            EXPECT_NE(saved.find(texts[i]), std::string::npos) << texts[i];
        }
}

TEST_F(QueueFixture, AFailedSaveThrowsASentenceAndChangesNothing) {
    writeFile(dir / "blocker", "a file where the folder should be");
    QueueStore blocked{dir / "blocker" / "queue.json"};
    try {
        blocked.save({job("a")});
        ADD_FAILURE() << "saved into a file";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not save the queue: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(readFile(dir / "blocker"), "a file where the folder should be");
}

TEST_F(QueueFixture, AFailedSaveIsPublishedUntilASaveSucceeds) {
    auto q = makeQueue();
    int announced = 0;
    auto connection = q->lastErrorChanged.connect([&] { ++announced; });
    fs::create_directories(store().path); // a folder where the file goes: the rename fails
    q->enqueue({job("a")});
    EXPECT_EQ(q->lastError(), std::nullopt) << "the save runs on the worker; its outcome comes back later";
    ASSERT_TRUE(pumpUntil([&] { return q->lastError().has_value(); }));
    EXPECT_EQ(q->lastError()->rfind("Could not save the queue: ", 0), 0u) << *q->lastError();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(q->jobs().size(), 1u) << "the change holds in memory";

    fs::remove(store().path);
    q->enqueue({job("b")});
    q->flush();
    EXPECT_EQ(q->lastError(), std::nullopt);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(store().load().jobs.size(), 2u);
}

TEST_F(QueueFixture, UnreadableFilesAreKeptAsideAndNeverOverwritten) {
    store().save({job("a")});
    const std::string good = readFile(store().path);
    const std::string goodJob = QueueStore::jobText(job("b"));
    const std::vector<std::pair<std::string, std::string>> cases{
        {"malformed", "{not json"},
        {"cut short before its list", good.substr(0, good.find('['))},
        {"another version", "{\"version\":2,\"jobs\":[]}"},
        {"another version with jobs", "{\"version\":2,\"jobs\":[" + goodJob + "]}"},
        {"no version", "{\"jobs\":[]}"},
        {"jobs that are no list", "{\"version\":1,\"jobs\":{\"b\":" + goodJob + "}}"},
        {"not an object", "[1,2]"},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "storage");
        writeFile(store().path, contents);
        // Read only: nothing moves.
        EXPECT_TRUE(store().load().jobs.empty());
        EXPECT_EQ(readFile(store().path), contents);
        // The owner keeps it aside and says so.
        auto loaded = store().load(QueueStore::Unreadable::moveAside);
        EXPECT_TRUE(loaded.jobs.empty());
        ASSERT_TRUE(loaded.problem.has_value());
        EXPECT_NE(loaded.problem->find("could not be read"), std::string::npos) << *loaded.problem;
        EXPECT_FALSE(fs::exists(store().path));
        auto aside = asideFiles(dir / "storage");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), contents);
    }
}

// One job that does not read costs only itself: the others load, and it is written aside (and
// logged) before any save could drop it from the file.
TEST_F(QueueFixture, AJobThatDoesNotReadIsKeptAsideAloneAndTheOthersLoad) {
    const auto changed = [&](const std::function<void(Json&)>& change) {
        Json bad = Json(job("c"));
        change(bad);
        return dumpJson(bad);
    };
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a status of no vocabulary", changed([](Json& j) { j["status"] = "paused"; })},
        {"attempts past any count", changed([](Json& j) { j["attempts"] = 1e30; })},
        {"a numeric id", changed([](Json& j) { j["id"] = 17; })},
        {"no fields", "{\"id\":\"nope\"}"},
        {"not an object", "5"},
        // A folder read relative to whatever folder the program runs in could name anything.
        {"a relative Compressed folder", changed([](Json& j) { j["options"]["compressedDirectory"] = "../home/Documents"; })},
        {"a relative Originals folder", changed([](Json& j) { j["options"]["originalsDirectory"] = "Originals"; })},
        {"a relative work folder", changed([](Json& j) { j["options"]["temporaryDirectory"] = "Temp"; })},
        {"a relative journal", changed([](Json& j) { j["options"]["journalPath"] = "journal.jsonl"; })},
        // The reading would keep the last of a key named twice: the job could take another's member.
        {"options named twice", R"({"options":{"compressedDirectory":"/first"},)" + QueueStore::jobText(job("c")).substr(1)},
        {"a key named twice inside the profile",
         [&] {
             std::string text = QueueStore::jobText(job("c"));
             return text.insert(text.find("\"profile\":{") + 11, "\"sdrCRF\":30,");
         }()},
        // Not whole JSON: past a lost quote, what was text reads as structure to the end of the file.
        {"a job that lost a quote", withoutFirst(QueueStore::jobText(job("c")), "\",")},
        {"a job cut short", QueueStore::jobText(job("c")).substr(0, QueueStore::jobText(job("c")).size() / 2)},
    };
    const auto ids = [](JobsView jobs) {
        std::vector<std::string> out;
        for (const auto& j : jobs) out.push_back(j.id);
        return out;
    };
    for (const auto& [name, badJob] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "storage");
        const std::string contents = "{\"version\":1,\"jobs\":[" + QueueStore::jobText(job("a")) + "," + badJob + "," +
                                     QueueStore::jobText(job("b")) + "]}";
        writeFile(store().path, contents);
        // Read only: the jobs that read, and nothing written.
        EXPECT_EQ(ids(store().load().jobs), ids({job("a"), job("b")}));
        EXPECT_TRUE(asideFiles(dir / "storage").empty());

        std::ostringstream log;
        auto* before = std::clog.rdbuf(log.rdbuf());
        auto loaded = store().load(QueueStore::Unreadable::moveAside);
        std::clog.rdbuf(before);
        EXPECT_EQ(ids(loaded.jobs), ids({job("a"), job("b")}));
        EXPECT_FALSE(loaded.mustNotSave);
        ASSERT_TRUE(loaded.problem.has_value());
        EXPECT_NE(loaded.problem->find("1 job that could not be read"), std::string::npos) << *loaded.problem;
        EXPECT_NE(log.str().find("could not be read"), std::string::npos) << log.str();
        const auto again = store().load(QueueStore::Unreadable::moveAside);
        EXPECT_EQ(ids(again.jobs), ids({job("a"), job("b")}));
        EXPECT_EQ(again.problem, std::nullopt) << "the file holds only the jobs that read";
        auto aside = asideFiles(dir / "storage");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(loaded.problem->find(aside[0].filename().string()), std::string::npos) << *loaded.problem;
        EXPECT_EQ(readFile(aside[0]), "{\"version\":1,\"jobs\":[" + badJob + "]}"); // byte for byte, to be mended by hand

        // The queue saves without it; what was kept aside stays.
        auto q = makeQueue();
        q->enqueue({job("d")});
        q->flush();
        EXPECT_EQ(ids(store().load().jobs), ids({job("a"), job("b"), job("d")}));
        EXPECT_EQ(asideFiles(dir / "storage"), aside);
    }
}

// However the texts around it look, a job that is not whole JSON costs only itself.
TEST_F(QueueFixture, AJobThatIsNotWholeJsonCostsOnlyItselfWhereverItStands) {
    const std::string a = QueueStore::jobText(job("a")), b = QueueStore::jobText(job("b"));
    const std::string c = QueueStore::jobText(job("c")), d = QueueStore::jobText(job("d"));
    const std::string cut = c.substr(0, c.size() / 2);
    const std::string lostQuote = withoutFirst(d, "\",");
    // A Live Photo's parts are objects in a list: braces after commas inside the broken job.
    std::string livePhoto;
    for (const auto& j : QueueStore{fixturesDir() / "queue" / "queue.json"}.load().jobs)
        if (const auto text = QueueStore::jobText(j); text.find("},{") != std::string::npos)
            livePhoto = withoutFirst(text, "\",");
    ASSERT_FALSE(livePhoto.empty());
    const std::vector<std::pair<std::string, std::string>> cases{
        {"first", lostQuote + "," + a + "," + b},
        {"last", a + "," + b + "," + cut},
        {"two in a row", a + "," + cut + "," + lostQuote + "," + b},
        {"a Live Photo", a + "," + livePhoto + "," + b},
    };
    for (const auto& [name, list] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "storage");
        writeFile(store().path, "{\"version\":1,\"jobs\":[" + list + "]}");
        const auto loaded = store().load(QueueStore::Unreadable::moveAside);
        std::vector<std::string> ids;
        for (const auto& j : loaded.jobs) ids.push_back(j.id);
        EXPECT_EQ(ids, (std::vector<std::string>{job("a").id, job("b").id}));
        ASSERT_TRUE(loaded.problem.has_value());
        EXPECT_NE(loaded.problem->find("could not be read (it is not complete JSON)"), std::string::npos)
            << *loaded.problem;
        EXPECT_EQ(asideFiles(dir / "storage").size(), 1u);
    }
}

// Wherever a damage stands, the jobs it did not touch load, each with its own fields, and each
// broken text is kept aside alone; no job is made of two jobs' texts.
TEST_F(QueueFixture, ADamageCostsOnlyTheJobItStandsIn) {
    // Jobs whose every field tells them apart: a job of a's id with d's result would show.
    std::vector<EncodeJob> jobs{job("a"), job("b"), job("c"), job("d")};
    jobs[1].run.status = JobStatus::completed;
    jobs[1].result.outputPath = "/out/b.mp4";
    jobs[2].run.status = JobStatus::failed;
    jobs[2].run.error = "c failed";
    jobs[3].source = MediaSource::file("/media/d \"quoted\" name.mov"); // escaped quotes flip text and structure
    jobs[3].run.status = JobStatus::completed;
    jobs[3].result.outputPath = "/out/d.mp4";
    std::vector<std::string> texts;
    for (const auto& j : jobs) texts.push_back(QueueStore::jobText(j));
    const std::string head = "{\"version\":1,\"jobs\":[";
    const auto list = [&](const std::vector<std::string>& parts) {
        std::string out = head;
        for (const auto& part : parts) out += (out.size() > head.size() ? "," : "") + part;
        return out + "]}";
    };
    const auto cutInString = [](const std::string& text) { return text.substr(0, text.find("/media/") + 4); };
    const auto closedAfterSnapshot = [](std::string text) {
        text[text.find("},\"profile\"") + 1] = '}';
        return text;
    };
    // A brace added where a member follows: the object closes early, its last members after it.
    const auto braceBeforeProfile = [](std::string text) { return text.insert(text.find(",\"profile\""), "}"); };
    // Job texts pasted into a string of another job without their quotes escaped: they stand whole
    // in the file, but as text of the job around them, not as jobs of the list.
    const std::string e = QueueStore::jobText(job("e")), f = QueueStore::jobText(job("f"));
    const auto pastedInto = [](std::string text, const std::string& pasted) {
        const std::string output = "\"/out/b.mp4\"";
        return text.replace(text.find(output), output.size(), "\"" + pasted + "\"");
    };
    const auto& [a, b, c, d] = std::tie(texts[0], texts[1], texts[2], texts[3]);
    struct Case {
        const char* name;
        std::string document;
        std::vector<int> loaded; // which of the jobs, in order
        int setAside;            // broken texts
        bool cutShort = false;
    };
    const std::vector<Case> cases{
        {"a job cut inside a string, then a job with escaped quotes", list({a, b, cutInString(c), d}), {0, 1, 3}, 1},
        {"a lost quote in the first job", list({withoutFirst(a, "\","), b, c, d}), {1, 2, 3}, 1},
        {"a byte turned into a brace after a whole object", list({a, closedAfterSnapshot(b), c, d}), {0, 2, 3}, 1},
        {"two broken texts in a row", list({a, cutInString(b), withoutFirst(c, "\","), d}), {0, 3}, 2},
        {"a lost comma between jobs", head + a + "," + b + c + "," + d + "]}", {0, 1, 2, 3}, 0},
        {"a bracket between jobs", head + a + "]" + b + "," + c + "," + d + "]}", {0, 1, 2, 3}, 0},
        {"a byte-order mark before the document", "\xEF\xBB\xBF" + list({a, b, c, d}), {0, 1, 2, 3}, 0},
        {"two documents one after the other", list({a, b}) + list({c, d}), {0, 1, 2, 3}, 0},
        {"a job written after the list's end", list({a, b, c}) + "," + d, {0, 1, 2, 3}, 0},
        {"a brace added before a job's last members", list({a, b, braceBeforeProfile(c), d}), {0, 1, 3}, 1},
        {"a job that lost its brace after a whole job", list({a, b.substr(1), c, d}), {0, 2, 3}, 1},
        {"a job's text with unescaped quotes in a broken job's string", list({a, pastedInto(b, e), c, d}), {0, 2, 3}, 1},
        {"two jobs' texts with unescaped quotes in a broken job's string", list({a, pastedInto(b, e + "," + f), c, d}), {0, 2, 3}, 1},
        {"a job cut after a quote, whole jobs after it, then a job closed early",
         head + a.substr(0, a.find("/media/")) + b + "," + c + "," + closedAfterSnapshot(d) + "]}", {1, 2}, 2},
        {"a broken job run into whole ones, the file cut inside the last", [&] {
             const std::string document = head + cutInString(a) + b + "," + c + "," + d;
             return document.substr(0, document.size() - d.size() / 2);
         }(), {1, 2}, 2, true},
        {"a job whose brace turned into the list's end", head + "]" + a.substr(1) + "]}", {}, 1, true},
        {"a file cut inside its last job", (head + a + "," + b + "," + c + "," + d).substr(0, head.size() + a.size() + b.size() + c.size() + 3 + d.size() / 2), {0, 1, 2}, 1, true},
        {"a file cut between jobs", head + a + "," + b + ",", {0, 1}, 0, true},
        {"a file cut after its list", head + a + "," + b + "]", {0, 1}, 0, true},
    };
    for (const auto& [name, document, loadedJobs, setAside, cutShort] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / "storage");
        writeFile(store().path, document);
        auto loaded = store().load(QueueStore::Unreadable::moveAside);
        std::vector<EncodeJob> expected;
        std::vector<std::string> expectedTexts;
        for (int i : loadedJobs) {
            expected.push_back(jobs[std::size_t(i)]);
            expectedTexts.push_back(texts[std::size_t(i)]);
        }
        EXPECT_EQ(loaded.jobs.copies(), expected);
        EXPECT_FALSE(loaded.mustNotSave);
        const std::string problem = loaded.problem.value_or("");
        const std::string count = setAside == 1 ? "held 1 job that" : "held " + std::to_string(setAside) + " jobs that";
        EXPECT_EQ(problem.find(count) != std::string::npos, setAside > 0) << problem;
        EXPECT_EQ(asideFiles(dir / "storage").size(), setAside > 0 ? 1u : 0u);
        EXPECT_EQ(problem.find("ends before its list of jobs does") != std::string::npos, cutShort) << problem;
        // The file is written again with the loaded jobs' texts as they stood, which later saves
        // copy from it.
        if (setAside > 0 || cutShort) {
            EXPECT_EQ(readFile(store().path), list(expectedTexts));
        }
        EXPECT_EQ(loaded.stored.texts.size(), loaded.jobs.size());
        const auto again = store().load(QueueStore::Unreadable::moveAside);
        EXPECT_EQ(again.jobs.copies(), expected);
        EXPECT_EQ(again.problem, std::nullopt);
        // A save copies the texts from where the load found them, and none of the damage with them.
        store().save(std::vector<QueueStore::JobText>(again.stored.texts.begin(), again.stored.texts.end()),
                     again.stored.descriptor);
        EXPECT_EQ(readFile(store().path), list(expectedTexts));
    }
}

// A job whose values nest past any job's is set aside as any unreadable one, wherever the nesting
// stands in it and whether or not it closes: no reading recurses as deep as the file goes.
TEST_F(QueueFixture, AJobNestedPastAnyJobsDepthIsSetAsideAndTheOthersLoad) {
    const std::string a = QueueStore::jobText(job("a")), c = QueueStore::jobText(job("c"));
    const Json b = Json(job("b"));
    for (const std::size_t depth : {std::size_t(100'000), std::size_t(1'000'000)})
        for (const bool closed : {true, false})
            for (std::size_t position = 0; position <= b.size(); ++position) {
                SCOPED_TRACE(std::to_string(depth) + (closed ? " closed" : " open") + " at member " + std::to_string(position));
                std::string deep = "{";
                std::size_t i = 0;
                for (const auto& [key, value] : b.items()) {
                    if (i++ == position) deep += "\"deep\":" + std::string(depth, '[') + std::string(closed ? depth : 0, ']') + ",";
                    deep += dumpJson(Json(key)) + ":" + dumpJson(value) + ",";
                }
                if (position == b.size()) deep += "\"deep\":" + std::string(depth, '[') + std::string(closed ? depth : 0, ']') + ",";
                deep.back() = '}';
                fs::remove_all(dir / "storage");
                writeFile(store().path, "{\"version\":1,\"jobs\":[" + a + "," + deep + "," + c + "]}");
                const auto loaded = store().load(QueueStore::Unreadable::moveAside);
                ASSERT_EQ(loaded.jobs.copies(), (std::vector<EncodeJob>{job("a"), job("c")}));
                EXPECT_NE(loaded.problem.value_or("").find("held 1 job that could not be read"), std::string::npos);
            }
}

TEST_F(QueueFixture, AFileWeMayNotReadIsKeptAsideToo) {
    if (geteuid() == 0) GTEST_SKIP() << "Running as root: every file can be read, so this case cannot be made.";
    store().save({job("a")});
    fs::permissions(store().path, fs::perms::none);
    EXPECT_TRUE(store().load(QueueStore::Unreadable::moveAside).jobs.empty());
    auto aside = asideFiles(dir / "storage");
    ASSERT_EQ(aside.size(), 1u);
    fs::permissions(aside[0], fs::perms::owner_read);
    EXPECT_EQ(QueueStore{aside[0]}.load().jobs.size(), 1u);
}

// A pipe or a folder in the queue file's place is unreadable like a damaged file: kept aside, said,
// and the start never waits on it.
TEST_F(QueueFixture, APipeOrAFolderInPlaceOfTheQueueFileIsKeptAside) {
    fs::create_directories(store().path.parent_path());
    QueueStore::Loaded loaded;
    EXPECT_TRUE(returnsPromptlyOnFifo(store().path, [&] { loaded = store().load(QueueStore::Unreadable::moveAside); }));
    ASSERT_TRUE(loaded.problem.has_value());
    EXPECT_NE(loaded.problem->find("not a regular file"), std::string::npos) << *loaded.problem;
    fs::create_directory(store().path);
    loaded = store().load(QueueStore::Unreadable::moveAside);
    ASSERT_TRUE(loaded.problem.has_value());
    auto aside = asideFiles(dir / "storage");
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_EQ(std::count_if(aside.begin(), aside.end(), [](const fs::path& p) { return fs::is_fifo(p); }), 1);
    EXPECT_FALSE(fs::exists(store().path));
}

// A huge file in the queue file's place (sparse: no disk) is kept aside from its size, unread.
TEST_F(QueueFixture, AFileFarLargerThanAQueueIsKeptAsideUnread) {
    fs::create_directories(store().path.parent_path());
    writeFile(store().path, "");
    fs::resize_file(store().path, QueueStore::maxFileBytes + 1);
    auto loaded = store().load(QueueStore::Unreadable::moveAside);
    EXPECT_TRUE(loaded.jobs.empty());
    ASSERT_TRUE(loaded.problem.has_value());
    EXPECT_NE(loaded.problem->find("far larger than a queue file ever is"), std::string::npos) << *loaded.problem;
    EXPECT_NE(loaded.problem->find("was kept as"), std::string::npos) << *loaded.problem;
    auto aside = asideFiles(dir / "storage");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), QueueStore::maxFileBytes + 1);
    EXPECT_FALSE(fs::exists(store().path));
}

// A long queue outgrows what other state files may hold: the queue's own limit applies, not theirs.
TEST_F(QueueFixture, AQueueFileLargerThanOtherStateFilesStillLoads) {
    store().save({job("a")});
    std::string text = readFile(store().path);
    text.insert(text.size() - 2, RegularFile::defaultMaxBytes + 1 - text.size(), ' ');
    writeFile(store().path, text);
    ASSERT_GT(fs::file_size(store().path), RegularFile::defaultMaxBytes);
    const auto loaded = store().load(QueueStore::Unreadable::moveAside);
    EXPECT_EQ(loaded.problem, std::nullopt);
    ASSERT_EQ(loaded.jobs.size(), 1u);
    EXPECT_EQ(loaded.jobs[0].id, idOf("a"));
}

TEST_F(QueueFixture, OwnerStartsEmptyAfterKeepingAnUnreadableFileAside) {
    writeFile(store().path, "{\"version\":1,\"jobs\"");
    auto q = makeQueue();
    ASSERT_TRUE(q->lastError().has_value());
    EXPECT_NE(q->lastError()->find("queue starts empty"), std::string::npos) << *q->lastError();
    EXPECT_TRUE(q->jobs().empty());
    q->enqueue({job("a")});
    q->flush();
    EXPECT_TRUE(q->lastError().has_value()) << "a successful save does not hide where the old file went";
    auto aside = asideFiles(dir / "storage");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), "{\"version\":1,\"jobs\"");
    EXPECT_EQ(store().load().jobs.size(), 1u);
}

TEST_F(QueueFixture, OldWarningsAreMigratedOnLoad) {
    const std::string people =
        "Not copied: people and edits \u2014 there is no public API for them. Photos recognises faces in the copy on "
        "its own; the copy is made from the rendered video, so edits are baked in and cannot be reverted.";
    const std::string subtypes =
        "Imported copy: media subtypes 0x400000 were lost \u2014 check that HDR or Dolby Vision is still shown in Photos.";
    const std::string actionMode = "Imported copy: not marked as Action Mode in the library. The video itself isn't affected.";
    const std::string actionModeBefore = "Imported copy: not marked as Action Mode in Photos. The video itself isn't affected.";
    const std::string live =
        "Live is turned off on the original, but Photos did not turn it off on the copy: the copy plays as a Live Photo.";
    struct Case {
        std::vector<std::string> warnings;
        std::optional<bool> verified;
        std::vector<std::string> expectedWarnings;
        std::optional<bool> expectedVerified;
    };
    const std::vector<Case> cases{
        {{subtypes, "other"}, false, {actionMode, "other"}, true},
        {{subtypes, "Imported copy: the date differs."}, false, {actionMode, "Imported copy: the date differs."}, false},
        {{subtypes, subtypes}, std::nullopt, {actionMode, subtypes}, std::nullopt}, // only the first is replaced
        {{subtypes, live}, true, {actionMode, live}, false},
        {{subtypes, actionModeBefore}, false, {actionMode, actionModeBefore}, true}, // an older wording, no other problem
        {{people, "kept"}, std::nullopt, {"kept"}, std::nullopt},
        {{"Not imported again: a copy of this clip is already in Photos (imported earlier by Pressbloom)."}, true,
         {"Not imported again: a copy of this clip is already in Photos (imported earlier by Pressbloom)."}, false},
    };
    std::vector<EncodeJob> jobs;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto j = job("j" + std::to_string(i));
        j.result.warnings = cases[i].warnings;
        j.result.importVerified = cases[i].verified;
        jobs.push_back(j);
    }
    store().save(jobs);
    auto loaded = store().load().jobs;
    ASSERT_EQ(loaded.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(loaded[i].result.warnings, cases[i].expectedWarnings) << i;
        EXPECT_EQ(loaded[i].result.importVerified, cases[i].expectedVerified) << i;
    }
}

TEST_F(QueueFixture, ASecondProcessShowsTheQueueReadOnlyAndRefusesEveryChangeAloud) {
    auto owner = makeQueue();
    auto done = job("done");
    done.run.status = JobStatus::completed;
    owner->enqueue({job("a"), done});
    owner->flush();
    const std::string saved = readFile(store().path);
    auto second = makeQueue();
    EXPECT_TRUE(owner->ownsQueue());
    EXPECT_FALSE(owner->isReadOnly());
    EXPECT_FALSE(second->ownsQueue());
    EXPECT_TRUE(second->isReadOnly());
    EXPECT_EQ(second->jobs().copies(), owner->jobs().copies());
    EXPECT_EQ(second->lastError(), std::nullopt) << "nothing refused yet";

    const std::string a = idOf("a"), d = idOf("done");
    const std::vector<std::pair<std::string, std::function<void(QueueManager&)>>> changes{
        {"enqueue", [&](QueueManager& q) { EXPECT_EQ(q.enqueue({job("b")}), 0); }},
        {"start", [](QueueManager& q) { q.start(); }},
        {"remove", [&](QueueManager& q) { q.remove({a}); }},
        {"cancel", [&](QueueManager& q) { q.cancel({a}); }},
        {"cancel current", [](QueueManager& q) { q.cancelCurrent(); }},
        {"retry", [&](QueueManager& q) { q.retry({d}); }},
        {"compress again", [&](QueueManager& q) { EXPECT_EQ(q.compressAgain({d}), 0); }},
        {"move", [](QueueManager& q) { q.moveQueued({0}, 1); }},
        {"to top", [&](QueueManager& q) { q.moveToTop({d}); }},
        {"to bottom", [&](QueueManager& q) { q.moveToBottom({a}); }},
        {"clear", [](QueueManager& q) { q.clearCompleted(); }},
        {"originals deleted", [&](QueueManager& q) { q.markOriginalsDeleted({d}, baseTime()); }},
        {"fields copied", [&](QueueManager& q) { q.setFieldsCopied(d, true, {"w"}); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto q = makeQueue();
        int announced = 0;
        auto connection = q->lastErrorChanged.connect([&] { ++announced; });
        change(*q);
        main.pump();
        EXPECT_EQ(q->jobs().copies(), owner->jobs().copies()) << "refused, not applied in memory only";
        ASSERT_TRUE(q->lastError().has_value());
        EXPECT_EQ(q->lastError()->rfind("Another Pressbloom is running", 0), 0u) << *q->lastError();
        EXPECT_EQ(announced, 1);
        EXPECT_FALSE(q->isActive());
    }
    EXPECT_TRUE(processor.started().empty());
    EXPECT_EQ(readFile(store().path), saved);
}

TEST_F(QueueFixture, AnUnreadableFileNeverReplacesOneKeptAsideEarlier) {
    // Someone kept files aside under the names this second and the next would give.
    const TimePoint now = Clock::now();
    std::vector<fs::path> earlier;
    for (int s = 0; s < 3; ++s) {
        std::string stamp = iso8601(now + seconds(s));
        std::erase(stamp, ':');
        earlier.push_back(dir / "storage" / ("queue.json.unreadable-" + stamp));
        writeFile(earlier.back(), "kept earlier " + std::to_string(s));
    }
    writeFile(store().path, "{broken");
    auto loaded = store().load(QueueStore::Unreadable::moveAside);
    ASSERT_TRUE(loaded.problem.has_value());
    EXPECT_FALSE(loaded.mustNotSave);
    EXPECT_FALSE(fs::exists(store().path));
    for (int s = 0; s < 3; ++s) EXPECT_EQ(readFile(earlier[size_t(s)]), "kept earlier " + std::to_string(s));
    auto aside = asideFiles(dir / "storage");
    ASSERT_EQ(aside.size(), 4u);
    EXPECT_EQ(std::count_if(aside.begin(), aside.end(), [](const fs::path& p) { return readFile(p) == "{broken"; }), 1);
}

TEST_F(QueueFixture, AnUnreadableFileThatCannotBeKeptAsideIsNeverSavedOver) {
    // No date-stamped name fits within the file-system limit beside this one.
    QueueStore longStore{dir / "storage" / (std::string(240, 'q') + ".json")};
    // The whole file, or one job in it that does not read while the others do.
    const std::vector<std::pair<std::string, size_t>> cases{
        {"{broken", 0},
        {"{\"version\":1,\"jobs\":[" + QueueStore::jobText(job("b")) + ",{\"id\":\"nope\"}]}", 1},
    };
    for (const auto& [contents, loaded] : cases) {
        SCOPED_TRACE(contents);
        writeFile(longStore.path, contents);
        QueueManager q(longStore, processor, nullptr, main, options());
        EXPECT_TRUE(q.ownsQueue());
        EXPECT_TRUE(q.isReadOnly());
        EXPECT_EQ(q.jobs().size(), loaded);
        ASSERT_TRUE(q.lastError().has_value());
        EXPECT_NE(q.lastError()->find("could not be kept aside"), std::string::npos) << *q.lastError();
        EXPECT_EQ(q.enqueue({job("a")}), 0);
        EXPECT_NE(q.lastError()->find("cannot be changed"), std::string::npos) << *q.lastError();
        EXPECT_EQ(readFile(longStore.path), contents);
    }
}

TEST_F(QueueFixture, RepeatedJobIdsKeepTheFirstJobAndAreReported) {
    auto first = job("a");
    auto other = job("b");
    auto repeat = job("a");
    repeat.snapshot.filename = "another.mov";
    repeat.run.status = JobStatus::completed;
    store().save({first, other, repeat, repeat});
    auto loaded = store().load();
    EXPECT_EQ(loaded.jobs.copies(), (std::vector<EncodeJob>{first, other}));
    ASSERT_TRUE(loaded.problem.has_value());
    EXPECT_NE(loaded.problem->find("held 2 jobs"), std::string::npos) << *loaded.problem;

    auto q = makeQueue();
    EXPECT_EQ(q->jobs().size(), 2u);
    ASSERT_TRUE(q->lastError().has_value());
    EXPECT_NE(q->lastError()->find("only the first job of each id"), std::string::npos) << *q->lastError();
    q->enqueue({job("c")});
    q.reset();
    auto again = store().load();
    EXPECT_EQ(again.jobs.size(), 3u);
    EXPECT_EQ(again.problem, std::nullopt);
}

TEST_F(QueueFixture, ADateTheClockCannotHoldIsNeverRewrittenAsAnother) {
    store().save({job("far"), job("near")});
    std::string text = readFile(store().path);
    const size_t at = text.find("2026-12-12T09:00:00Z");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 4, "4052");
    writeFile(store().path, text);
    {
        // A process that does not own the queue leaves the file as it is.
        auto holder = QueueLock::take(QueueLock::fileFor(store().path));
        auto watcher = makeQueue();
        EXPECT_EQ(readFile(store().path), text);
    }
    auto q = makeQueue();
    ASSERT_TRUE(q->lastError().has_value());
    EXPECT_NE(q->lastError()->find("could not be read"), std::string::npos) << *q->lastError();
    q->enqueue({job("new")});
    q.reset();
    auto aside = asideFiles(dir / "storage");
    ASSERT_EQ(aside.size(), 1u);
    const std::string kept = readFile(aside[0]);
    EXPECT_NE(kept.find("\"addedAt\":\"4052-12-12T09:00:00Z\""), std::string::npos) << "kept with its far date: " << kept;
    EXPECT_EQ(kept.find("/media/near"), std::string::npos) << "only the job that does not read is kept aside";
    EXPECT_EQ(store().load().jobs.size(), 2u) << "the job that reads stays with the new one";
    EXPECT_EQ(readFile(store().path).find("4052"), std::string::npos);
    EXPECT_EQ(readFile(store().path).find("1714"), std::string::npos);
}

// A saved job that was running names the files a crash may have left; whatever it names, its
// source and its archived originals stay.
TEST_F(QueueFixture, StartUpNeverRemovesASourceOrAnArchivedOriginal) {
    const fs::path source = dir / "media/V.mov", original = dir / "Originals/V.mov", still = dir / "Originals/V.heic";
    for (const auto& file : {source, original, still}) {
        fs::create_directories(file.parent_path());
        writeFile(file, "precious");
    }
    fs::create_symlink(source, dir / "media/link.mov");
    struct Case {
        const char* name;
        std::optional<fs::path> partial, output;
    } cases[] = {
        {"the partial file names the source", source, std::nullopt},
        {"the copy names the source", std::nullopt, source},
        {"the copy names the source another way", std::nullopt, dir / "media/../media/V.mov"},
        {"the partial file is a link to the source", dir / "media/link.mov", std::nullopt},
        {"the copy names the archived original", std::nullopt, original},
        {"the partial file names an archived Live Photo still", still, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = job("V");
        v.source = MediaSource::file(source.string());
        v.run.status = JobStatus::running;
        if (c.partial) v.run.partialPath = c.partial->string();
        if (c.output) v.result.outputPath = c.output->string();
        v.result.originalPath = original.string();
        v.result.originalPaths = std::vector<std::string>{original.string(), still.string()};
        store().save({v});
        auto q = makeQueue();
        EXPECT_EQ(byId(*q, idOf("V")).run.status, JobStatus::pending);
        for (const auto& file : {source, original, still}) EXPECT_EQ(readFile(file), "precious") << file;
    }
}

// A source or an archived original that itself carries a partial copy's name and lies in the output
// folder: nothing but the rule above tells it from a leftover, the sweep after it included.
TEST_F(QueueFixture, StartUpKeepsASourceOrOriginalNamedLikeOurOwnPartialCopy) {
    const fs::path own = dir / "out/V__Pressbloom.1A2B3C4D.partial.mov";
    auto o = options();
    o.leftoverAge = Seconds(0);
    for (const bool isSource : {true, false}) {
        SCOPED_TRACE(isSource ? "the source" : "the archived original");
        writeFile(own, "precious");
        auto v = job("V");
        v.run.status = JobStatus::running;
        v.options.compressedDirectory = (dir / "out").string();
        v.run.partialPath = own.string();
        if (isSource) v.source = MediaSource::file(own.string());
        else v.result.originalPath = own.string();
        store().save({v});
        QueueManager q(store(), processor, nullptr, main, o);
        ASSERT_TRUE(pumpUntil([&] { return q.leftoversSwept(); }));
        EXPECT_EQ(readFile(own), "precious");
    }
}

TEST_F(QueueFixture, AfterACrashTheInterruptedJobIsPendingAgainAndLeftoversAreGone) {
    // Another job's saved original still lies in a work folder: that folder stays.
    fs::create_directories(dir / "work/originals-KEEP");
    writeFile(dir / "work/originals-KEEP/a.mov", "original");
    auto done = job("done");
    done.run.status = JobStatus::completed;
    done.result.originalPath = (dir / "work/originals-KEEP/a.mov").string();
    store().save({done});
    const fs::path partial = dir / "out/V__Pressbloom.1A2B3C4D.partial.mov";
    const fs::path exported = dir / "work/originals-0D4B6B53-0B0B-4E43-9C59-1A2B3C4D5E6F";

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The first launch: runs a job that has written a partial file and exported its original.
        // Each wait has a limit: a broken rule ends the child, and the parent's read sees the pipe close.
        close(ready[0]);
        ManualMainQueue childMain;
        ScriptedProcessor childProcessor;
        auto options = this->options();
        options.now = [&] { return baseTime() + childMain.now(); };
        QueueManager q(store(), childProcessor, nullptr, childMain, options);
        auto v = job("V");
        v.options.compressedDirectory = (dir / "out").string();
        q.enqueue({v});
        q.start();
        auto within = [&](auto done) {
            for (int i = 0; i < 20000; ++i) {
                childMain.pump();
                if (done()) return;
                std::this_thread::sleep_for(milliseconds(1));
            }
            _exit(1);
        };
        within([&] { return !childProcessor.started().empty(); });
        // Noted before it is written, as the job's name for it is.
        MadePaths(MadePaths::fileIn(dir / "storage"), {dir / "out"}, "first-launch").note(partial, MadePaths::Kind::file);
        writeFile(partial, "half a movie");
        writeFile(exported / "V.mov", std::string(4096, 'x'));
        childProcessor.send(idOf("V"), {"Encoding", 0.3, std::nullopt, partial.string()});
        within([&] {
            auto stored = store().load().jobs;
            return stored.size() == 2 && stored[1].run.partialPath.has_value();
        });
        (void)!write(ready[1], "r", 1);
        for (;;) pause();
    }
    close(ready[1]);
    struct EndChild {
        pid_t pid;
        ~EndChild() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } endChild{pid};
    // The child answers or ends; a child stuck otherwise is ended after a generous limit.
    pollfd answer{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&answer, 1, 120'000), 1) << "the first launch never ran its job";
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the first launch ended before its job saved a partial file";
    close(ready[0]);
    {
        // While it runs, it owns the queue.
        auto watcher = makeQueue();
        EXPECT_FALSE(watcher->ownsQueue());
        EXPECT_EQ(status(*watcher, idOf("V")), JobStatus::running);
    }
    kill(pid, SIGKILL);
    int waitStatus = 0;
    waitpid(std::exchange(endChild.pid, 0), &waitStatus, 0);
    ASSERT_TRUE(WIFSIGNALED(waitStatus));

    const MadePaths::Use nextLaunch(std::make_shared<MadePaths>(MadePaths::fileIn(dir / "storage"), std::vector{dir / "out"}));
    auto q = makeQueue(); // the next launch
    EXPECT_TRUE(q->ownsQueue());
    const auto& v = byId(*q, idOf("V"));
    EXPECT_EQ(v.run.status, JobStatus::pending);
    EXPECT_TRUE(v.run.wasInterrupted);
    EXPECT_EQ(v.attempts, 1);
    EXPECT_DOUBLE_EQ(v.run.progress, 0);
    EXPECT_EQ(v.run.stage, "");
    EXPECT_EQ(v.run.partialPath, std::nullopt);
    EXPECT_FALSE(fs::exists(partial));
    ASSERT_TRUE(pumpUntil([&] { return q->leftoversSwept(); }));
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_TRUE(fs::exists(dir / "work/originals-KEEP/a.mov"));
    EXPECT_EQ(byId(*q, idOf("done")).run.status, JobStatus::completed);
    q->flush();
    EXPECT_EQ(store().load().jobs.copies(), q->jobs().copies()); // the repair was saved

    // And it runs again from the beginning.
    q->start();
    ASSERT_TRUE(startedCount(1));
    EXPECT_EQ(byId(*q, idOf("V")).attempts, 2);
    processor.end(idOf("V"), JobOutcome::skipped("s"));
    ASSERT_TRUE(pumpUntil([&] { return !q->isActive(); }));
}

// In the work folder only folders whose names carry a run key of ours go; a folder a job names as
// its own work folder is not ours to clean.
TEST_F(QueueFixture, WorkFoldersOfOtherProgramsAndFilesStay) {
    const std::vector<fs::path> ours = {dir / ("work/originals-" + makeUuid()), dir / ("work/camera-" + makeUuid()),
                                        dir / ("work/edit-3f2504e0-" + makeUuid()), dir / "work/edit-3f2504e0-9A0C03"};
    const std::vector<fs::path> theirs = {dir / "work/edit-123", dir / "work/my-notes", dir / "work/camera-roll",
                                          dir / ("jobtmp/camera-" + makeUuid())};
    for (const auto& folder : ours) writeFile(folder / "a.mov", "ours");
    for (const auto& folder : theirs) writeFile(folder / "a.mov", "theirs");
    writeFile(dir / "work/originals-file.txt", "a file, not a work folder");
    auto j = job("a");
    j.run.status = JobStatus::running;
    j.options.temporaryDirectory = (dir / "jobtmp").string();
    store().save({j});
    {
        // Without the lock nothing is removed.
        auto holder = QueueLock::take(QueueLock::fileFor(store().path));
        auto q = makeQueue();
        main.pump();
        EXPECT_FALSE(q->leftoversSwept());
        EXPECT_TRUE(fs::exists(ours[0]));
    }
    auto q = makeQueue();
    // A job of this run may make its work folder before the sweep runs: it keeps it.
    const fs::path madeSince = dir / ("work/camera-" + makeUuid());
    writeFile(madeSince / "a.mov", "a job's");
    ASSERT_TRUE(pumpUntil([&] { return q->leftoversSwept(); }));
    EXPECT_EQ(readFile(madeSince / "a.mov"), "a job's");
    for (const auto& folder : ours) EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& folder : theirs) EXPECT_EQ(readFile(folder / "a.mov"), "theirs") << folder;
    EXPECT_TRUE(fs::exists(dir / "work/originals-file.txt"));
}
