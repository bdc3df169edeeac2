#pragma once
// Video jobs of a library built in a temporary folder, run through the processor's entry with the
// real tools and encoded fast: the clips, the job, the run with a cancel at a chosen step, and what
// the tests look at afterwards.
#include "jobs/CancellableAwait.h"
#include "jobs/MediaJobProcessor.h"
#include "library/PhotoLibraryService.h"
#include "runtime/Sha256.h"

#include "DiscoveredTools.h"
#include "LibraryRoadFixture.h"

#include <chrono>
#include <mutex>

namespace shrinkwell::test {

namespace fs = std::filesystem;

// A clip with room to shrink: an x265 copy of a lightly compressed pattern would come out larger.
inline fs::path roomyClip(const std::string& name, int rate) {
    return generatedMedia(name, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + std::to_string(rate) + ":duration=1",
                                 "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
}

// What a job that did not complete says.
inline std::string sentence(const JobOutcome& outcome) {
    if (auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value)) return failed->message;
    if (auto* skipped = std::get_if<JobOutcome::Skipped>(&outcome.value)) return skipped->reason;
    return {};
}

class LibraryVideoRun : public LibraryRoadTest {
protected:
    void SetUp() override {
        auto found = discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
        if (clip.empty() || slomo.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
        LibraryRoadTest::SetUp();
    }

    // An edited clip as a phone leaves it: the camera's original (2) and the rendering of the edit (6),
    // with the facts a copy must carry, between two neighbours in an album.
    std::string addEditedClip() {
        auto id = addAsset(*library, {{2, clip}, {6, clip}}, [](photos::AssetCreation& c) {
            c.resources[0].originalFilename = "IMG_0001.MOV";
            c.resources[1].originalFilename = "FullSizeRender.mov";
            c.creationDate = TimePoint(std::chrono::seconds(1688200000));
            c.location = photos::Location{46.5, 6.6};
            c.isFavorite = true;
            c.title = "Lake";
            c.keywords = std::vector<std::string>{"Summer"};
        });
        neighbour = addAsset(*library, {{2, clip}});
        trip = makeAlbum("Trip", {id, neighbour});
        return id;
    }

    EncodeJob job(const std::string& identifier) const {
        JobOptions o = libraryOptions();
        o.temporaryDirectory = work.string();
        o.keepCompressedCopies = true;
        o.copyKeywords = std::vector<std::string>{"Compressed"};
        EncodingProfile profile;
        profile.x265Preset = "ultrafast";
        return libraryJob(identifier, "IMG_0001.MOV", MediaKind::video, o, profile);
    }
    MediaJobProcessor processor() const {
        return MediaJobProcessor([t = tools]() -> std::optional<Toolchain> { return t; }, nullptr);
    }
    // Runs the job through the entry; `cancelAt` stops it when a stage starting with that text begins,
    // and `onStage` sees every stage as it is sent.
    JobOutcome run(const EncodeJob& theJob, const std::string& cancelAt = "",
                   const std::function<void(const std::string&)>& onStage = {}) {
        std::stop_source stop;
        std::mutex lock;
        auto p = processor();
        auto outcome = p.process(theJob,
                                 [&](const JobUpdate& u) {
                                     std::lock_guard guard(lock);
                                     stages.push_back(u.stage);
                                     if (!cancelAt.empty() && u.stage.starts_with(cancelAt)) stop.request_stop();
                                     if (onStage) onStage(u.stage);
                                 },
                                 stop.get_token());
        CancellableAwait::waitForHelpers(std::chrono::seconds(30)); // late downloads tidied up
        return outcome;
    }

    // The digests of an asset's files in the library: the original is untouched while they stay.
    std::vector<std::string> digests(const std::string& identifier) {
        std::vector<std::string> out;
        for (const auto& r : PhotoLibraryService::resources(fetch(identifier))) out.push_back(sha256Hex(readFile(r.localPath)));
        return out;
    }
    static const JobOutcome::Result& completed(const JobOutcome& outcome) {
        static const JobOutcome::Result none;
        auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
        EXPECT_TRUE(done) << "the job did not complete: " << sentence(outcome);
        return done ? done->result : none;
    }

    Toolchain tools;
    fs::path clip = roomyClip("library-roomy-30fps.mov", 30);
    fs::path slomo = roomyClip("library-roomy-120fps.mov", 120);
    std::string neighbour;
    std::string trip;
};

} // namespace shrinkwell::test
