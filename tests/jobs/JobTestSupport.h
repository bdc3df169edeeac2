#pragma once
// A queue with the real job processor and the real tools over a temporary output root, as the
// application sets them up, for the tests that run whole jobs.
#include "jobs/MediaJobProcessor.h"
#include "model/settings/OriginalsLayout.h"
#include "queue/EncodeQueue.h"
#include "queue/Journal.h"
#include "runtime/MainQueue.h"
#include "runtime/Sha256.h"

#include "DiscoveredTools.h"
#include "JournalSteps.h"
#include "TestSupport.h"
#include "WorkLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace shrinkwell::test {

namespace fs = std::filesystem;

class JobRun : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir / "Pressbloom";
    Toolchain tools;
    ManualMainQueue main;

    void SetUp() override {
        auto found = discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
    }

    // A clip made once with ffmpeg and cached in the build folder.
    fs::path clip(const std::string& name, const std::vector<std::string>& args) {
        auto path = generatedMedia(name, args);
        if (path.empty()) ADD_FAILURE() << "ffmpeg could not make " << name;
        return path;
    }
    // A file of the test's own media folder, copied from `from`, so a job may name it as the user's.
    fs::path placed(const fs::path& from, const std::string& name) {
        fs::create_directories(dir / "media");
        fs::copy_file(from, dir / "media" / name, fs::copy_options::overwrite_existing);
        return dir / "media" / name;
    }

    // The job the application queues for a local file with the default settings, keeping local
    // originals; encoded fast.
    EncodeJob job(const fs::path& file) const {
        JobOptions o;
        o.compressedDirectory = (root / "Compressed").string();
        o.originalsDirectory = (root / "Originals").string();
        o.temporaryDirectory = (root / "Temp").string();
        o.journalPath = (root / "journal.jsonl").string();
        o.copyLocalOriginals = true;
        o.keepOriginals = true;
        o.keepCompressedCopies = true;
        o.originalsLayout = OriginalsLayout::standard();
        SourceSnapshot snapshot;
        snapshot.filename = file.filename().string();
        snapshot.sizeBytes = static_cast<std::int64_t>(fs::file_size(file));
        EncodingProfile profile;
        profile.x265Preset = "ultrafast";
        return EncodeJob::create(MediaSource::file(file.string()), snapshot, profile, o, MediaKind::video,
                                 IgnoreJournal::no);
    }

    MediaJobProcessor processor() const {
        return MediaJobProcessor([t = tools]() -> std::optional<Toolchain> { return t; }, nullptr);
    }

    QueueManager::Options queueOptions() const {
        QueueManager::Options o;
        o.workRoots = {dir / "work", root / "Temp"};
        o.outputFolders = {root, root / "Compressed", root / "Originals"}; // what the settings name
        return o;
    }
    QueueStore store() const { return QueueStore{dir / "storage" / "queue.json"}; }

    // Pumps the main queue until the condition holds or a generous time passed.
    template <typename Pred>
    bool pumpUntil(Pred pred, std::chrono::seconds limit = test::workLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            main.pump();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static const EncodeJob& byId(const QueueManager& q, const std::string& id) {
        for (const auto& j : q.jobs())
            if (j.id == id) return j;
        throw std::runtime_error("no job " + id);
    }
    static std::string digest(const fs::path& file) { return sha256Hex(readFile(file)); }
    std::vector<Journal::Record> journal() const { return journalSteps(root / "journal.jsonl"); }
};

} // namespace shrinkwell::test
