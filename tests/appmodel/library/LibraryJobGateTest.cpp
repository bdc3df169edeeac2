// The gate between the queue and the processor: a library item runs only while its library is open,
// and whatever leaves the list reaches the processor, refused or not.
#include "appmodel/library/LibraryJobGate.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Stands behind the gate and records what gets through. Its outcome is a skip, so a Failed outcome
// can only come from the gate itself.
struct CountingProcessor : JobProcessing {
    int runs = 0;
    JobOutcome process(const EncodeJob&, const UpdateFn&, std::stop_token) override {
        ++runs;
        return JobOutcome::skipped("ran");
    }
    std::vector<std::string> leftIds;
    void left(std::vector<std::unique_ptr<EncodeJob>> jobs) override {
        // The jobs are owned by the argument and die with it, so just their ids are kept.
        for (const auto& job : jobs) leftIds.push_back(job->id);
    }
};

TEST(LibraryJobGate, ALibraryItemRunsOnlyWhileItsLibraryIsOpen) {
    struct Case {
        const char* name;
        MediaSource source;
        // Empty for a job that has no library recorded; such a job is let through.
        std::optional<std::string> folder;
        bool runs;
    };
    // The second folder differs from the open one by "/./" and a trailing slash, so comparing the
    // plain text would refuse it. The last case has a foreign folder but a file source, for which
    // the folder does not matter.
    const Case cases[] = {
        {"an item of the open library", MediaSource::photos("A/L0/001"), "/home/me/Pictures/Library", true},
        {"the same folder written differently", MediaSource::photos("A/L0/001"), "/home/me/Pictures/./Library/", true},
        {"an item of another library", MediaSource::photos("A/L0/001"), "/media/usb/Old Library", false},
        {"an item queued before libraries could change", MediaSource::photos("A/L0/001"), std::nullopt, true},
        {"a file", MediaSource::file("/home/me/clip.mov"), "/media/usb/Old Library", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new processor and gate for each case keep the run count at 0 or 1.
        CountingProcessor processor;
        LibraryJobGate gate(processor);
        gate.setOpenLibrary("/home/me/Pictures/Library");
        EncodeJob job = EncodeJob::create(c.source, {}, {}, {}, MediaKind::video, IgnoreJournal::no);
        job.libraryFolder = c.folder;
        const JobOutcome outcome = gate.process(job, {}, {});
        EXPECT_EQ(processor.runs, c.runs ? 1 : 0);
        // Called for refused jobs too: the gate must pass them on whatever process decided.
        gate.left(test::boxed(job));
        EXPECT_EQ(processor.leftIds, std::vector<std::string>{job.id}) << "what a run of it left is removed";
        if (c.runs) continue;
        // Checked first because std::get throws when the variant holds another outcome.
        ASSERT_TRUE(std::holds_alternative<JobOutcome::Failed>(outcome.value));
        // The folder named is the one the job belongs to, not the open one, since that is what the
        // person has to open.
        EXPECT_EQ(std::get<JobOutcome::Failed>(outcome.value).message,
                  "This item belongs to the library in \u201C/media/usb/Old Library\u201D, which is not the one open "
                  "now. Open that library with File \u25B8 Open Library\u2026, then use Retry.");
    }
}

} // namespace
} // namespace shrinkwell
