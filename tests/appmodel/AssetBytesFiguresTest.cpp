// Every figure of a photo's job counts each original file of its asset, a RAW file no copy carries
// included: what the asset takes, what Originals needs and keeps for it, what a move sends to Recently
// Deleted, and the report. Jobs are queued as the application queues them and run whole against a
// library in a temporary folder, at RAW on.
#include "appmodel/DeletionSummary.h"
#include "appmodel/jobs/HeldSpace.h"
#include "appmodel/jobs/JobRow.h"
#include "appmodel/jobs/JobTile.h"
#include "appmodel/overview/ArchiveForecast.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/PhotoCandidates.h"
#include "model/media/Format.h"
#include "model/media/MediaItem.h"
#include "queue/QueueReport.h"

#include "../jobs/library/LibraryJobFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

class AssetBytesFigures : public LibraryJobTest {
protected:
    // The library item as the browser lists it.
    MediaItem itemOf(const std::string& identifier) {
        const auto asset = fetch(identifier);
        return MediaItem(PhotoLibraryService::photoCandidate(asset, PhotoLibraryService::resources(asset)).value());
    }
    // What the asset's files hold on disk.
    std::int64_t bytesOnDisk(const std::string& identifier) {
        std::int64_t total = 0;
        for (const auto& resource : PhotoLibraryService::resources(fetch(identifier)))
            total += static_cast<std::int64_t>(fs::file_size(resource.localPath));
        return total;
    }
    static std::int64_t bytesOf(const std::vector<std::string>& paths) {
        std::int64_t total = 0;
        for (const auto& path : paths) total += static_cast<std::int64_t>(fs::file_size(path));
        return total;
    }
};

// The second number of a report line: its source bytes.
std::string sourceBytesInReport(const std::string& csv) {
    const std::string line = csv.substr(csv.find('\n') + 1);
    const auto first = line.find(',', line.find(',') + 1) + 1;
    return line.substr(first, line.find(',', first) - first);
}

} // namespace

TEST_F(AssetBytesFigures, EachFigureEqualsTheBytesOfEveryOriginalFileOnDisk) {
    const fs::path photo = generatedPhoto(), raw = bestQualityPhoto(), video = roomyLiveVideo();
    SKIP_WITHOUT(photo);
    SKIP_WITHOUT(raw);
    SKIP_WITHOUT(video);
    struct Case {
        std::string name;
        std::vector<std::pair<int, fs::path>> files; // the photo first
        std::vector<std::string> names;
        std::optional<std::string> rawFile; // the file no copy carries
    };
    const Case cases[] = {
        {"photo", {{1, photo}}, {"IMG_0001.JPG"}, std::nullopt},
        {"RAW pair", {{1, photo}, {4, raw}}, {"IMG_0002.JPG", "IMG_0002.DNG"}, "IMG_0002.DNG"},
        {"Live Photo with a RAW file", {{1, photo}, {9, video}, {4, raw}}, {"IMG_0003.JPG", "IMG_0003.MOV", "IMG_0003.DNG"},
         "IMG_0003.DNG"},
    };
    for (const auto& c : cases) {
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(c.name + (keep ? ", originals kept" : ", originals not kept"));
            const auto identifier = addAsset(*library, c.files, [&](photos::AssetCreation& a) {
                for (std::size_t i = 0; i < c.names.size(); ++i) a.resources[i].originalFilename = c.names[i];
            });
            const std::int64_t onDisk = bytesOnDisk(identifier);
            const MediaItem item = itemOf(identifier);
            EXPECT_EQ(DeletionSummary::ofItems({item}).bytes, onDisk) << "deleting the item from the browser";

            EncodeJob queued = job(identifier, item.kind, item.filename);
            queued.snapshot = item.snapshot();
            queued.options.includeRAW = true;
            queued.options.keepOriginals = keep;
            EXPECT_EQ(ArchiveForecast::of({queued}), keep ? (ArchiveForecast{1, onDisk}) : ArchiveForecast{});

            const auto outcome = run(queued);
            ASSERT_TRUE(completed(outcome)) << describe(outcome);
            EncodeJob done = queued;
            done.start();
            done.finish(outcome, Seconds{1}, Clock::now(), [](const std::string&) { return true; });
            const std::int64_t copy = done.result.outputSize.value();

            EXPECT_EQ(JobTile::of(done).size, Format::bytes(onDisk));
            EXPECT_EQ(done.savedBytes(), onDisk - copy);
            EXPECT_EQ(bytesOf(JobOriginalFiles::paths(done)), keep ? onDisk : 0) << "what Originals holds";
            const auto held = HeldSpace::of({done}, {}, Clock::now());
            EXPECT_EQ(held.inOriginals, keep ? onDisk : 0);
            EXPECT_EQ(held.inLibrary, onDisk);
            EXPECT_EQ(sourceBytesInReport(QueueReport::csv({done})), std::to_string(onDisk));

            const auto move = DeletionSummary::ofJobs({done});
            EXPECT_EQ(move.bytes, onDisk);
            // A file that no copy carries and Originals does not hold is named before it goes, and again in
            // the note after the move, which is all a move at the end of a run says.
            const bool lost = c.rawFile && !keep;
            EXPECT_EQ(move.lostFiles, lost ? std::vector<std::string>{*c.rawFile} : std::vector<std::string>{});
            const std::string named = lost ? "No copy carries " + *c.rawFile +
                                                 ", and Originals does not keep it: it is gone for good once it leaves "
                                                 "Recently Deleted."
                                           : "";
            const std::string warning = lost ? " " + named : "";
            EXPECT_EQ(move.movedText(), "Moved 1 original \u00b7 " + Format::byteCount(onDisk) + (lost ? ". " + named : ""));
            EXPECT_EQ(move.message(), "The original of 1 photo (" + Format::byteCount(onDisk) +
                                          ") goes to Recently Deleted in the library. Its checked copy stays in the library." +
                                          warning +
                                          " Recently Deleted keeps items for 30 days, and their space is freed only when "
                                          "they leave it.");
            fs::remove_all(root);
        }
    }
}
