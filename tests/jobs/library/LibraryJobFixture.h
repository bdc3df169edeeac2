#pragma once
// Photo jobs run whole through the job processor's entry against a library built in a temporary
// folder, with the machine's tools, as the queue runs them.
#include "jobs/MediaJobProcessor.h"

#include "DiscoveredTools.h"
#include "LibraryRoadFixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::test {

class LibraryJobTest : public LibraryRoadTest {
protected:
    void SetUp() override {
        LibraryRoadTest::SetUp();
        auto found = discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
    }

    // What the application queues for a library item, importing the copy beside its original.
    EncodeJob job(const std::string& identifier, MediaKind kind, const std::string& filename) const {
        JobOptions o = libraryOptions();
        o.temporaryDirectory = work.string();
        o.copyKeywords = std::vector<std::string>{"Compressed"};
        o.photoQuality = 0.5; // generated pictures are small already
        return libraryJob(identifier, filename, kind, o);
    }

    // Runs the job through the entry; `onStage` sees every stage as it is sent.
    JobOutcome run(const EncodeJob& theJob, std::stop_token stop = {},
                   const std::function<void(const std::string&)>& onStage = {}) {
        return processor.process(theJob, [&](const JobUpdate& u) {
            stages.push_back(u.stage);
            if (onStage) onStage(u.stage);
        }, stop);
    }

    // A file of the shared test data; empty when it is not there.
    static std::filesystem::path sharedFixture(const std::string& relative) {
        const auto shared = sharedDir();
        return !shared.empty() && std::filesystem::exists(shared / "fixtures" / relative) ? shared / "fixtures" / relative
                                                                                          : std::filesystem::path{};
    }
    static const JobOutcome::Result* completed(const JobOutcome& outcome) {
        auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
        return done ? &done->result : nullptr;
    }

    // The outcome in words, for failure messages.
    static std::string describe(const JobOutcome& outcome) {
        if (auto* f = std::get_if<JobOutcome::Failed>(&outcome.value)) return "failed: " + f->message;
        if (auto* s = std::get_if<JobOutcome::Skipped>(&outcome.value)) return "skipped: " + s->reason;
        return std::holds_alternative<JobOutcome::Cancelled>(outcome.value) ? "cancelled" : "completed";
    }

    Toolchain tools;
    MediaJobProcessor processor{[this]() -> std::optional<Toolchain> { return tools; }, nullptr};
};

} // namespace shrinkwell::test
