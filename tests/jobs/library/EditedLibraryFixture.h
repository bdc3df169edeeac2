#pragma once
// A library in a temporary folder holding one edited photo (the unedited picture, the library's
// render of the edit and the edit's data), and the job options of the roads that carry edits.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/EditAttempt.h"
#include "jobs/library/LibraryPhoto.h"
#include "library/AssetResources.h"
#include "queue/Journal.h"

#include "LibraryFixtures.h"
#include "LibraryRoadFixture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shrinkwell::test {

class EditedLibraryTest : public LibraryRoadTest {
protected:
    void SetUp() override {
        LibraryRoadTest::SetUp();
        if (photo.empty() || render.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
        writeFile(plist, adjustmentPlist());
    }

    // An edited still: its picture, the render of its edit and the edit data, in the library's names.
    std::string addEdited(std::vector<std::pair<int, std::filesystem::path>> files = {}) {
        if (files.empty()) files = {{1, photo}, {5, render}, {7, plist}};
        return addAsset(*library, files, [](photos::AssetCreation& c) {
            for (auto& r : c.resources) {
                if (r.type == 1) r.originalFilename = "IMG_0007.JPG";
                if (r.type == 5) r.originalFilename = "FullSizeRender.jpg";
                if (r.type == 7) r.originalFilename = "Adjustments.plist";
                if (r.type == 9) r.originalFilename = "IMG_0007.MOV";
                if (r.type == 10) r.originalFilename = "FullSizeRender.mov";
            }
        });
    }

    EncodeJob job(const std::string& identifier, MediaKind kind = MediaKind::photo) const {
        JobOptions o = libraryOptions();
        o.copyTitles = false;
        o.photoQuality = 0.5;
        return libraryJob(identifier, "IMG_0007.JPG", kind, o);
    }
    LibraryPhoto libraryPhoto(const photos::Asset& asset, const std::string& identifier, PhotoCandidate candidate = {}) {
        std::filesystem::create_directories(work);
        return {asset, identifier, PhotoLibraryService::resources(asset), std::move(candidate), work, std::nullopt};
    }
    JobProcessing::UpdateFn recorder() {
        return [this](const JobUpdate& u) { stages.push_back(u.stage); };
    }

    // A skip filed once with its reason, which begins with `reasonStart`, leaving nothing in the work
    // folder and only `kept` files (the user's) in the Compressed folder.
    void expectSkip(const EditAttempt& attempt, const std::string& reasonStart, std::size_t kept) {
        auto* finished = std::get_if<EditAttempt::Finished>(&attempt.value);
        ASSERT_TRUE(finished);
        auto* skipped = std::get_if<JobOutcome::Skipped>(&finished->outcome.value);
        ASSERT_TRUE(skipped);
        EXPECT_EQ(skipped->reason.substr(0, reasonStart.size()), reasonStart) << skipped->reason;
        const auto lines = journal();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].status, "skipped");
        EXPECT_EQ(lines[0].message, skipped->reason);
        EXPECT_EQ(filesIn(work), std::vector<std::string>{});
        EXPECT_EQ(filesIn(root / "Compressed").size(), kept) << "only the user's files are there";
    }

    // The outcome of an attempt that finishes, or the one the frame makes of what it threw.
    JobOutcome outcomeOf(const EncodeJob& theJob, std::stop_token stop, const std::function<EditAttempt()>& attempt) {
        try {
            return std::get<EditAttempt::Finished>(attempt().value).outcome;
        } catch (...) {
            return processor.handle(std::current_exception(), theJob, context, stop);
        }
    }

    // A job cancelled at some step left no trace (nothing imported, no copy, no line) or, once the
    // library's turn came, ran its import whole; either way the work folder is empty.
    void expectCancelledCleanly(const JobOutcome& outcome, std::int64_t assetsBefore) {
        const auto after = library->countAssets({.includeHidden = true});
        if (std::holds_alternative<JobOutcome::Cancelled>(outcome.value)) {
            EXPECT_EQ(after, assetsBefore) << "nothing imported";
            EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{});
            EXPECT_EQ(statuses(), std::vector<std::string>{});
        } else {
            // Once the library's turn came the import runs whole: the copy is there with its edit.
            EXPECT_TRUE(std::holds_alternative<JobOutcome::Completed>(outcome.value));
            EXPECT_EQ(after, assetsBefore + 1);
        }
        EXPECT_EQ(filesIn(work), std::vector<std::string>{});
    }

    // Nothing of an attempt that fell back is left, on disk or in the context.
    void expectNothingLeft() {
        EXPECT_EQ(filesIn(work), std::vector<std::string>{});
        EXPECT_EQ(filesIn(root / "Compressed"), std::vector<std::string>{});
        EXPECT_EQ(context.temporaryDirectory, std::nullopt);
        EXPECT_EQ(context.partial, std::nullopt);
    }

    // A camera-like JPEG at its best quality, which HEIC makes clearly smaller, and the library's
    // render of its edit, of the same size.
    std::filesystem::path photo = bestQualityPhoto();
    std::filesystem::path render = generatedMedia("edited-render-best.jpg", {"-f", "lavfi", "-i", "testsrc=size=640x480:duration=1",
                                                                             "-frames:v", "1", "-q:v", "1"});
    std::filesystem::path plist = dir / "Adjustments.plist";
    MediaJobProcessor processor{[] { return std::optional<Toolchain>{}; }, nullptr};
    MediaJobProcessor::Context context;
};

} // namespace shrinkwell::test
