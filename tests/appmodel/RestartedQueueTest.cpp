// A program opened again on the queue a kill or a quit left: with Start Queue Automatically on,
// whatever adds jobs starts the run, as it does before the restart, through the models the
// application builds and the buttons' own entries.
#include "AppModelTestSupport.h"
#include "QueueingTestSupport.h"
#include "appmodel/browser/AddToQueueCommand.h"
#include "queue/QueueStore.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::pumpUntil;

// The ids of the stored jobs, in order.
std::vector<std::string> jobIDs(AppModel& model) {
    std::vector<std::string> ids;
    for (const auto& job : model.queue().jobs()) ids.push_back(job.id);
    return ids;
}

TEST(RestartedQueue, AddingJobsStartsTheRunWhenTheSettingsSaySo) {
    struct Case {
        const char* name;
        // Adds to the reopened model; the stored jobs are an interrupted one, one waiting and a
        // completed one, in that order.
        std::function<void(AppModel&)> add;
    };
    const std::vector<Case> cases{
        {"Add to Queue of a new video",
         [](AppModel& model) {
             AddToQueueCommand command(&model, SelectionList::videos);
             command.setItems({test::localVideo("/videos/new.mov")});
             command.press();
         }},
        {"Compress Again from the job's footer",
         [](AppModel& model) { model.jobs().compressAgain({jobIDs(model)[2]}); }},
        {"Compress Again from the job's menu",
         [](AppModel& model) {
             const auto id = jobIDs(model)[2];
             const auto menu = JobActions::list({id}, model.jobs().jobs(), false);
             const auto again = std::find_if(menu.begin(), menu.end(), [](const JobAction& a) {
                 return a.command == JobAction::Command::compressAgain;
             });
             ASSERT_NE(again, menu.end());
             model.jobs().perform(*again, {});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ModelHarness h;
        h.settings.setStartQueueAutomatically(false);
        h.start()->enqueuer().enqueue({test::localVideo("/videos/cut.mov"), test::localVideo("/videos/waiting.mov"),
                                       test::localVideo("/videos/done.mov")});
        h.main.pump();
        // As the killed program left them.
        const QueueStore store{h.folder / "storage" / "queue.json"};
        auto stored = store.load().jobs;
        ASSERT_EQ(stored.size(), 3u);
        stored[0].run.status = JobStatus::running;
        stored[2].run.status = JobStatus::completed;
        store.save(stored);

        h.settings.setStartQueueAutomatically(true);
        auto options = h.options();
        options.queue.loadOnWorker = true; // as the application opens it
        auto model = h.start(std::move(options));
        ASSERT_TRUE(pumpUntil(h.main, [&] { return !model->queue().isLoading(); }, std::chrono::seconds(30)));
        ASSERT_FALSE(model->queue().isActive()) << "a reopened queue waits until something starts it";
        ASSERT_EQ(model->queue().pendingCount(), 2) << "the interrupted job waits again";

        c.add(*model);
        EXPECT_TRUE(pumpUntil(h.main, [&] { return model->queueRunStartedAt().has_value(); }, std::chrono::seconds(10)))
            << "the run started";
    }
}

} // namespace
} // namespace shrinkwell
