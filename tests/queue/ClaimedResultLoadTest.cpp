// A job whose result is not its own item's does not load: the beginning of one job on another's end
// (the file lost the bytes between them) and two items' jobs that name one imported copy.
#include "QueueTestSupport.h"

#include <iostream>
#include <sstream>

namespace shrinkwell::test {
namespace {

// A finished library photo job whose copy is `copy`.
EncodeJob finishedPhoto(EncodeJob job, const std::string& copy) {
    job.run.status = JobStatus::completed;
    job.run.startedAt = job.run.finishedAt = baseTime();
    job.result.importedAssetIdentifier = copy;
    job.result.importVerified = true;
    job.result.originalPath = job.options.originalsDirectory + "/" + job.snapshot.filename;
    job.result.originalPaths = std::vector{*job.result.originalPath};
    return job;
}

TEST_F(QueueFixture, AJobWhoseResultIsAnotherItemsIsKeptAside) {
    const auto text = [](const EncodeJob& j) { return QueueStore::jobText(j); };
    const auto document = [&](const std::vector<EncodeJob>& jobs) {
        std::string d = "{\"version\":1,\"jobs\":[";
        for (std::size_t i = 0; i < jobs.size(); ++i) d += (i ? "," : "") + text(jobs[i]);
        return d + "]}";
    };
    const EncodeJob waiting = job("IMG_3001.JPG", MediaKind::photo);
    const EncodeJob done = finishedPhoto(job("IMG_3002.JPG", MediaKind::photo), "COPY-3002/L0/001");
    const EncodeJob other = finishedPhoto(job("IMG_3003.JPG", MediaKind::photo), "COPY-3003/L0/001");
    const EncodeJob sameItemAgain = [&] {
        EncodeJob j = finishedPhoto(job("IMG_3003.JPG", MediaKind::photo), "COPY-3003/L0/001");
        j.id = idOf("again");
        return j;
    }();
    const EncodeJob claiming = finishedPhoto(job("IMG_3004.JPG", MediaKind::photo), "COPY-3003/L0/001");
    const EncodeJob last = job("clip.mov");
    // The options' paths are alike in every job: from inside one job's journal path to the same
    // place in the next job's, the first job's beginning reads whole on the second's end.
    const std::string spliced = [&] {
        std::string d = document({waiting, done, last});
        const auto middle = [&](const EncodeJob& j) { return d.find("\"journalPath\"", d.find(j.id)) + 24; };
        const auto from = middle(waiting);
        return d.erase(from, middle(done) - from);
    }();
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> loaded;
        std::size_t aside;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"one job's beginning on another's end", spliced, {last.id}, 1, "its text ends with another job's"},
        {"two items' jobs that name one imported copy", document({other, last, claiming}), {last.id}, 2,
         "its result names the imported copy of another item's job"},
        {"two jobs of one item that name its copy", document({other, sameItemAgain, last}),
         {other.id, sameItemAgain.id, last.id}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "storage");
        writeFile(store().path, c.file);
        std::ostringstream log;
        auto* before = std::clog.rdbuf(log.rdbuf());
        const auto loaded = store().load(QueueStore::Unreadable::moveAside);
        std::clog.rdbuf(before);
        std::vector<std::string> ids;
        for (const auto& j : loaded.jobs) ids.push_back(j.id);
        EXPECT_EQ(ids, c.loaded);
        if (c.aside == 0) {
            EXPECT_EQ(loaded.problem, std::nullopt);
            continue;
        }
        ASSERT_TRUE(loaded.problem.has_value());
        const std::string count = c.aside == 1 ? "held 1 job that" : "held " + std::to_string(c.aside) + " jobs that";
        EXPECT_NE(loaded.problem->find(count + " could not be read (" + c.reason), std::string::npos) << *loaded.problem;
    }
}

} // namespace
} // namespace shrinkwell::test
