#pragma once
// Photo jobs run whole through the job processor's entry against a library built in a temporary
// folder, with the machine's tools, as the queue runs them.
#include "jobs/MediaJobProcessor.h"
#include "queue/Journal.h"

#include "../../library/LibraryServiceFixture.h"
#include "DiscoveredTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::test {

class LibraryJobTest : public SharedLibraryTest {
protected:
    void SetUp() override {
        SharedLibraryTest::SetUp();
        auto found = discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
    }

    // What the application queues for a library item, importing the copy beside its original.
    EncodeJob job(const std::string& identifier, MediaKind kind, const std::string& filename) const {
        JobOptions o;
        o.compressedDirectory = (root / "Compressed").string();
        o.originalsDirectory = (root / "Originals").string();
        o.temporaryDirectory = work.string();
        o.journalPath = (root / "journal.jsonl").string();
        o.importIntoPhotos = true;
        o.albumName = "Pressbloom";
        o.copyKeywords = std::vector<std::string>{"Compressed"};
        o.photoQuality = 0.5; // generated pictures are small already
        SourceSnapshot snapshot;
        snapshot.filename = filename;
        return EncodeJob::create(MediaSource::photos(identifier), snapshot, EncodingProfile{}, o, kind, IgnoreJournal::no);
    }

    // Runs the job through the entry; `onStage` sees every stage as it is sent.
    JobOutcome run(const EncodeJob& theJob, std::stop_token stop = {},
                   const std::function<void(const std::string&)>& onStage = {}) {
        return processor.process(theJob, [&](const JobUpdate& u) {
            stages.push_back(u.stage);
            if (onStage) onStage(u.stage);
        }, stop);
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& r : JournalCache::shared().records(root / "journal.jsonl")) out.push_back(r.status);
        return out;
    }
    static std::vector<std::string> filesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file of the shared test data; empty when it is not there.
    static std::filesystem::path sharedFixture(const std::string& relative) {
        const auto shared = sharedDir();
        return !shared.empty() && std::filesystem::exists(shared / "fixtures" / relative) ? shared / "fixtures" / relative
                                                                                          : std::filesystem::path{};
    }
    std::int64_t assetCount() { return library->countAssets({.includeHidden = true, .includeTrashed = true}); }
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
    std::filesystem::path root = dir / "Pressbloom";
    std::filesystem::path work = dir / "work";
    MediaJobProcessor processor{[this]() -> std::optional<Toolchain> { return tools; }, nullptr};
    std::vector<std::string> stages;
};

} // namespace shrinkwell::test
