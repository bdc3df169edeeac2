// The shared job table: copies stay apart when either changes, and a comparison names exactly the
// keys that differ.
#include "model/jobs/LatestJobs.h"

#include <gtest/gtest.h>

#include <set>

using namespace shrinkwell;

namespace {

EncodeJob jobOf(const std::string& id, JobStatus status = JobStatus::pending) {
    EncodeJob job;
    job.id = id;
    job.run.status = status;
    return job;
}

std::set<std::string> changes(const LatestJobs& now, const LatestJobs& before) {
    std::set<std::string> keys;
    now.forEachChange(before, [&](const std::string& key) { EXPECT_TRUE(keys.insert(key).second) << key; });
    return keys;
}

} // namespace

TEST(LatestJobs, CopiesStayApartAndChangesAreNamedExactly) {
    LatestJobs before;
    for (int i = 0; i < 3000; ++i) before.insert_or_assign("k" + std::to_string(i), jobOf("j" + std::to_string(i)));
    LatestJobs now = before;
    EXPECT_EQ(now, before);
    EXPECT_TRUE(changes(now, before).empty());

    now.insert_or_assign("k5", jobOf("j5", JobStatus::running));
    now.insert_or_assign("new", jobOf("n"));
    now.erase("k9");
    now.erase("absent");
    LatestJobs later = now; // a third holder of the changed table
    later.insert_or_assign("k5", jobOf("j5", JobStatus::completed));

    EXPECT_EQ(before.size(), 3000u);
    EXPECT_EQ(before.at("k5").run.status, JobStatus::pending) << "a copy taken earlier is unchanged";
    ASSERT_NE(before.find("k9"), nullptr);
    EXPECT_EQ(before.find("new"), nullptr);
    EXPECT_EQ(now.size(), 3000u);
    EXPECT_EQ(now.at("k5").run.status, JobStatus::running);
    EXPECT_EQ(later.at("k5").run.status, JobStatus::completed);
    EXPECT_THROW((void)now.at("k9"), std::out_of_range);

    EXPECT_FALSE(now == before);
    EXPECT_EQ(changes(now, before), (std::set<std::string>{"k5", "k9", "new"}));
    EXPECT_EQ(changes(before, now), (std::set<std::string>{"k5", "k9", "new"}));
    EXPECT_EQ(changes(later, now), (std::set<std::string>{"k5"}));

    // Equal contents built apart compare equal.
    LatestJobs rebuilt;
    now.forEach([&](const std::string& key, const EncodeJob& job) { rebuilt.insert_or_assign(key, job); });
    EXPECT_EQ(rebuilt, now);
    rebuilt.clear();
    EXPECT_TRUE(rebuilt.empty());
    EXPECT_EQ(rebuilt, LatestJobs{});
}

// A copy held while the first takes thousands of jobs in (the lists hold one while a request joins
// the queue slice by slice) must not copy the jobs it still shares: only the one that changed.
TEST(LatestJobs, AChangeBesideACopySharesEveryJobItDidNotChange) {
    LatestJobs first;
    for (int i = 0; i < 3000; ++i) first.insert_or_assign("k" + std::to_string(i), jobOf("j" + std::to_string(i)));
    const LatestJobs held = first;
    for (int i = 3000; i < 4000; ++i) first.insert_or_assign("k" + std::to_string(i), jobOf("j" + std::to_string(i)));
    first.insert_or_assign("k7", jobOf("j7", JobStatus::running));
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "k" + std::to_string(i);
        if (i == 7) EXPECT_NE(&first.at(key), &held.at(key));
        else ASSERT_EQ(&first.at(key), &held.at(key)) << key << " was copied";
    }
    EXPECT_EQ(held.at("k7").run.status, JobStatus::pending);
    EXPECT_EQ(held.size(), 3000u);
}

// The lists read a waiting or running job's item, snapshot, status and quality: the table keeps
// those and leaves out where the job writes, so a long queue of waiting jobs is not held twice; a
// finished job's copy, whose result and paths the lists show, is whole.
TEST(LatestJobs, AWaitingJobIsKeptWithoutWhereItWritesAndAFinishedOneWhole) {
    EncodeJob job = jobOf("J");
    job.source = MediaSource::photos("P/L0/001");
    job.kind = MediaKind::photo;
    job.snapshot.filename = "IMG_1.HEIC";
    job.options.compressedDirectory = "/out/Compressed";
    job.options.journalPath = "/out/journal.jsonl";
    job.options.originalsLayout = OriginalsLayout::standard();
    job.options.photoQuality = 0.6;
    job.libraryFolder = "/home/me/Library";
    for (auto status : {JobStatus::pending, JobStatus::running, JobStatus::completed, JobStatus::failed}) {
        SCOPED_TRACE(rawValue(status));
        job.run.status = status;
        LatestJobs table;
        table.insert_or_assign("photos:P/L0/001", job);
        const EncodeJob& kept = table.at("photos:P/L0/001");
        if (status == JobStatus::completed || status == JobStatus::failed) {
            EXPECT_EQ(kept, job);
            continue;
        }
        EXPECT_EQ(kept.options, JobOptions{.photoQuality = 0.6});
        EXPECT_EQ(kept.libraryFolder, std::nullopt);
        EncodeJob shown = job;
        shown.options = kept.options;
        shown.libraryFolder.reset();
        EXPECT_EQ(kept, shown) << "everything else is kept";
        EXPECT_EQ(kept.quality().title, job.quality().title);
    }
}
