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
    EXPECT_EQ(before.at("k5").status, JobStatus::pending) << "a copy taken earlier is unchanged";
    ASSERT_NE(before.find("k9"), nullptr);
    EXPECT_EQ(before.find("new"), nullptr);
    EXPECT_EQ(now.size(), 3000u);
    EXPECT_EQ(now.at("k5").status, JobStatus::running);
    EXPECT_EQ(later.at("k5").status, JobStatus::completed);
    EXPECT_THROW((void)now.at("k9"), std::out_of_range);

    EXPECT_FALSE(now == before);
    EXPECT_EQ(changes(now, before), (std::set<std::string>{"k5", "k9", "new"}));
    EXPECT_EQ(changes(before, now), (std::set<std::string>{"k5", "k9", "new"}));
    EXPECT_EQ(changes(later, now), (std::set<std::string>{"k5"}));

    // Equal contents built apart compare equal, an ended job by its value.
    LatestJobs rebuilt;
    for (int i = 0; i < 3000; ++i)
        if (i != 9) rebuilt.insert_or_assign("k" + std::to_string(i), jobOf("j" + std::to_string(i)));
    rebuilt.insert_or_assign("k5", jobOf("j5", JobStatus::completed));
    rebuilt.insert_or_assign("new", jobOf("n"));
    EXPECT_EQ(rebuilt, later);
    EXPECT_TRUE(changes(rebuilt, later).empty());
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
    EXPECT_EQ(held.at("k7").status, JobStatus::pending);
    EXPECT_EQ(held.size(), 3000u);
}

// The lists show of a waiting or running job only its status and progress: the table keeps no
// copy of it, so a long queue of waiting jobs is not held twice. An ended job, whose copy, sizes
// and reason the lists show, is kept whole.
TEST(LatestJobs, AWaitingJobIsKeptAsItsStatusAndAnEndedOneWhole) {
    EncodeJob job = jobOf("J");
    job.source = MediaSource::photos("P/L0/001");
    job.kind = MediaKind::photo;
    job.snapshot.filename = "IMG_1.HEIC";
    job.options.compressedDirectory = "/out/Compressed";
    job.options.photoQuality = 0.6;
    job.run.progress = 0.25;
    job.run.error = "The copy would not have been smaller.";
    job.result.outputSize = 1000;
    for (auto status : {JobStatus::pending, JobStatus::running, JobStatus::completed, JobStatus::failed,
                        JobStatus::cancelled, JobStatus::skipped}) {
        SCOPED_TRACE(rawValue(status));
        job.run.status = status;
        LatestJobs table;
        table.insert_or_assign("photos:P/L0/001", job);
        const ListedJob& kept = table.at("photos:P/L0/001");
        EXPECT_EQ(kept.id, "J");
        EXPECT_EQ(kept.status, status);
        EXPECT_EQ(kept.progress, 0.25);
        const bool waits = status == JobStatus::pending || status == JobStatus::running;
        EXPECT_EQ(kept.waitsOrRuns(), waits);
        if (waits) {
            EXPECT_EQ(kept.ended, nullptr);
            continue;
        }
        ASSERT_NE(kept.ended, nullptr);
        EXPECT_EQ(*kept.ended, job);
    }
}
