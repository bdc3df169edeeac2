// Every figure of an asset counts each original file of it, a RAW file no copy carries included: what
// the asset takes on every screen before and after its job, what Originals needs and keeps for it, what
// a move sends to Recently Deleted, and the report. Jobs are queued as the application queues them and
// run whole against a library in a temporary folder.
#include "appmodel/DeletionSummary.h"
#include "appmodel/jobs/HeldSpace.h"
#include "appmodel/jobs/JobRow.h"
#include "appmodel/jobs/JobTile.h"
#include "appmodel/inspector/PhotoInspectorTexts.h"
#include "appmodel/inspector/PhotoSelectionTotals.h"
#include "appmodel/inspector/VideoInfoTexts.h"
#include "appmodel/overview/ArchiveForecast.h"
#include "appmodel/overview/OverviewData.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/LibraryScan.h"
#include "library/browse/PhotoCandidates.h"
#include "model/photos/PhotoGrouping.h"
#include "model/photos/PhotoRunCheck.h"
#include "model/media/Format.h"
#include "model/media/MediaItem.h"
#include "queue/QueueReport.h"

#include "../jobs/library/LibraryJobFixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// Takes an asset from the library through the browser's item to the finished job, and measures the
// real files beside it. The sizes read from disk are the reference here; the models' own figures
// are what is being tested, so a helper that took its total from a model would prove nothing.
class AssetBytesFigures : public LibraryJobTest {
protected:
    // The library item as the browser lists it.
    MediaItem itemOf(const std::string& identifier) {
        const auto asset = fetch(identifier);
        const auto resources = PhotoLibraryService::resources(asset);
        // The media type decides which kind of candidate is built. A candidate may be absent, for
        // instance for a photo too small to be listed, and value() then throws, so a test with an
        // unsuitable file stops here instead of comparing figures of nothing.
        if (asset.mediaType == photos::AssetMediaType::video)
            return MediaItem(PhotoLibraryService::videoCandidate(asset, resources).value());
        return MediaItem(PhotoLibraryService::photoCandidate(asset, resources).value());
    }
    // What the asset's files hold on disk.
    std::int64_t bytesOnDisk(const std::string& identifier) {
        std::int64_t total = 0;
        // Counts each resource of the asset, so a render, a paired clip, a RAW file and the edit
        // data add to the total just as the photo does. A resource whose file is missing makes
        // file_size throw.
        for (const auto& resource : PhotoLibraryService::resources(fetch(identifier)))
            total += static_cast<std::int64_t>(fs::file_size(resource.localPath));
        return total;
    }
    // The job as the queue holds it once it ran whole.
    EncodeJob ranWhole(const EncodeJob& queued) {
        const auto outcome = run(queued);
        EncodeJob done = queued;
        // The order matters: the outcome is applied to a copy that has been started, as in the
        // queue. The elapsed second is a fixed value, and the callback answers true to whatever it
        // is asked.
        done.start();
        done.finish(outcome, Seconds{1}, Clock::now(), [](const std::string&) { return true; });
        // Carries the reason of a failed run into the job, so that the status assertion in the
        // tests can print it.
        if (!completed(outcome)) done.run.error = describe(outcome);
        return done;
    }
    static std::int64_t bytesOf(const std::vector<std::string>& paths) {
        // An empty list gives 0, which is what a job without kept originals has to show. A path
        // that the job names but that is not on disk throws instead of passing as zero bytes.
        std::int64_t total = 0;
        for (const auto& path : paths) total += static_cast<std::int64_t>(fs::file_size(path));
        return total;
    }
};

// The second number of a report line: its source bytes.
std::string sourceBytesInReport(const std::string& csv) {
    // Skips the header line, then cuts out the third field by its commas. In "a,1,500,9" the
    // second comma is at index 3, so the field starts at 4 and ends before the comma at 7, giving
    // "500". Commas inside quotes are not recognised, so the first two fields must not contain
    // one.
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
        // Matched to the files by index: name i goes to resource i in the loop below, so both
        // lists need the same order and length.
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
        // Keeping originals may change only what Originals holds and which files are lost. The
        // size, the saving and the bytes moved have to come out the same in both rounds.
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(c.name + (keep ? ", originals kept" : ", originals not kept"));
            const auto identifier = addAsset(*library, c.files, [&](photos::AssetCreation& a) {
                for (std::size_t i = 0; i < c.names.size(); ++i) a.resources[i].originalFilename = c.names[i];
            });
            // Measured before the job runs, so nothing the run does can shift the number that the
            // figures are compared with.
            const std::int64_t onDisk = bytesOnDisk(identifier);
            const MediaItem item = itemOf(identifier);
            EXPECT_EQ(DeletionSummary::ofItems({item}).bytes, onDisk) << "deleting the item from the browser";

            EncodeJob queued = job(identifier, item.kind, item.filename);
            queued.snapshot = item.snapshot();
            // With RAW off, an asset that has a RAW file would be kept as is, and there would be
            // no finished copy to compare.
            queued.options.includeRAW = true;
            queued.options.keepOriginals = keep;
            EXPECT_EQ(ArchiveForecast::of({queued}), keep ? (ArchiveForecast{1, onDisk}) : ArchiveForecast{});

            const auto done = ranWhole(queued);
            // An assertion, not an expectation, because the output size read next exists only once
            // the job has completed.
            ASSERT_EQ(done.run.status, JobStatus::completed) << done.run.error.value_or("");
            const std::int64_t copy = done.result.outputSize.value();

            EXPECT_EQ(JobTile::of(done).size, Format::bytes(onDisk));
            // The RAW file counts as saved even though the copy does not contain it. With a photo
            // of 3 MB, a RAW file of 20 MB and a copy of 1 MB, the saving is 22 MB, not 2 MB.
            EXPECT_EQ(done.savedBytes(), onDisk - copy);
            EXPECT_EQ(bytesOf(JobOriginalFiles::paths(done)), keep ? onDisk : 0) << "what Originals holds";
            // The job itself deletes nothing from the library, so the library still holds the
            // whole asset in both rounds, while Originals holds either the whole asset or nothing.
            const auto held = HeldSpace::of({done}, {}, Clock::now());
            EXPECT_EQ(held.inOriginals, keep ? onDisk : 0);
            EXPECT_EQ(held.inLibrary, onDisk);
            EXPECT_EQ(sourceBytesInReport(QueueReport::csv({done})), std::to_string(onDisk));

            const auto move = DeletionSummary::ofJobs({done});
            EXPECT_EQ(move.bytes, onDisk);
            // A file that no copy carries and Originals does not hold is named before it goes, and again in
            // the note after the move, which is all a move at the end of a run says.
            const bool lost = c.rawFile && !keep;
            // Of the six rounds two lose a file: the RAW pair and the Live Photo with a RAW file,
            // each without kept originals. The plain photo has no such file, so its list stays
            // empty either way.
            EXPECT_EQ(move.lostFiles, lost ? std::vector<std::string>{*c.rawFile} : std::vector<std::string>{});
            const std::string named = lost ? "No copy carries " + *c.rawFile +
                                                 ", and Originals does not keep it: it is gone for good once it leaves "
                                                 "Recently Deleted."
                                           : "";
            // The same sentence is joined differently in the two texts. The question already ends
            // in a full stop and needs only a space, while the note has none and puts ". " in
            // front.
            const std::string warning = lost ? " " + named : "";
            EXPECT_EQ(move.movedText(), "Moved 1 original \u00b7 " + Format::byteCount(onDisk) + (lost ? ". " + named : ""));
            EXPECT_EQ(move.message(), "The original of 1 photo (" + Format::byteCount(onDisk) +
                                          ") goes to Recently Deleted in the library. Its checked copy stays in the library." +
                                          warning +
                                          " Recently Deleted keeps items for 30 days, and their space is freed only when "
                                          "they leave it.");
            // Clears what this round left under the root folder; the next round adds its asset
            // anew and does not build on this one.
            fs::remove_all(root);
        }
    }
}

namespace {

// The figures the screens' models show of one item before its job, each with the screen it stands for.
std::vector<std::pair<std::string, std::int64_t>> figuresBefore(const MediaItem& item, const MediaRowContext& context) {
    // These four figures exist for photos and videos alike. Further ones are added by kind below,
    // each with a label that the caller prints when the bytes differ.
    std::vector<std::pair<std::string, std::int64_t>> shown{
        {"the browser's tile", context.row(item)->size},
        {"the queue row", item.snapshot().sizeBytes},
        {"the Delete question", DeletionSummary::ofItems({item}).bytes},
        {"a selection's total", PhotoSelectionTotals::compute({item}, context).total},
    };
    if (!item.photo) {
        const auto data = OverviewData::compute({item}, std::nullopt, context, 3840);
        // An empty list is turned into 0 instead of calling front() on it, so a video missing from
        // the Overview shows up as a wrong figure under its label.
        shown.emplace_back("the Overview's line", data.videos.empty() ? 0 : data.videos.front().before);
        if (!data.videos.empty())
            shown.emplace_back("Add All's question", OverviewData::adding(data.videos.front(), {&item}, context).before);
        return shown;
    }
    const PhotoCandidate& photo = *item.photo;
    // The list holds this one photo and the filter shows all, so each total derived from it must
    // equal the photo's own bytes.
    PhotoGrouping::DerivedInput input{.photos = PhotoCandidates{photo}, .show = PhotoShowFilter::all,
                                      .includePNG = context.includePNG, .includeRAW = context.includeRAW};
    auto derived = PhotoGrouping::derive(input);
    shown.emplace_back("the filter menu's All", derived.groups[PhotoShowFilter::all].bytes);
    // Visits each group that was derived. A group reported without the photo in it would show
    // other bytes and fail in the caller under the filter's name.
    for (const auto& [filter, stat] : derived.groups) shown.emplace_back("the filter menu's " + rawValue(filter), stat.bytes);
    shown.emplace_back("the year menu", derived.years.empty() ? 0 : derived.years.front().shown.bytes);
    // A photo that cannot be compressed, such as a RAW pair while RAW is off, has no saving to
    // show. The figures from here on exist only for eligible photos, and the inspector's value()
    // below relies on that.
    if (!photo.eligibility(context.includePNG, context.includeRAW).isEligible()) return shown;
    shown.emplace_back("the browser's savings headline", derived.savings.sourceBytes);
    shown.emplace_back("a selection's before", PhotoSelectionTotals::compute({item}, context).before);
    const auto estimates = context.photoEstimate(item, photo, context.photoQuality);
    shown.emplace_back("the inspector's Result card", PhotoInspectorTexts::result(photo, estimates).value().before);
    const auto data = OverviewData::compute({}, PhotoCandidates{photo}, context, 3840);
    shown.emplace_back("the Overview's line", data.photos.empty() ? 0 : data.photos.front().before);
    shown.emplace_back("the Overview's headline", OverviewData::total(data.photos).before);
    if (!data.photos.empty())
        shown.emplace_back("Add All's question", OverviewData::adding(data.photos.front(), {&item}, context).before);
    return shown;
}

// What the room check asks of the Originals folder beyond its reserve.
std::int64_t originalsNeed(const MediaItem& item, bool keepEditsEditable) {
    // Needs an item with a photo. The volume callback presents each folder as a volume of its own,
    // named after the folder, so the need of Originals is not added to that of the copies or the
    // temporary files.
    const auto check = PhotoRunCheck::make({.photos = {*item.photo},
                                            .originalsDirectory = "/originals",
                                            .compressedDirectory = "/compressed",
                                            .temporaryDirectory = "/temporary",
                                            .volume = [](const fs::path& folder) { return VolumeInfo{folder.string(), folder.string(), std::nullopt}; },
                                            .keepEditsEditable = keepEditsEditable});
    // The first volume is the one of the Originals folder. Its need includes a fixed reserve,
    // which is taken off here: a need of the reserve plus 5,000,000 bytes gives 5,000,000, a
    // number that can be compared with the forecast.
    return check.volumes.front().neededBytes - PhotoRunCheck::reserveBytes;
}

} // namespace

TEST_F(AssetBytesFigures, EveryScreenCountsEveryOriginalFileOfEveryShapeAtRAWOnAndOff) {
    const fs::path photo = generatedPhoto(), raw = bestQualityPhoto(), liveVideo = roomyLiveVideo();
    // Large enough for the browser to list a photo alone.
    const fs::path large = generatedMedia("listed-photo-best.jpg", {"-f", "lavfi", "-i", "testsrc2=size=3000x2000:duration=1",
                                                                    "-frames:v", "1", "-q:v", "1"});
    const fs::path render = generatedMedia("listed-render-best.jpg", {"-f", "lavfi", "-i", "testsrc=size=3000x2000:duration=1",
                                                                     "-frames:v", "1", "-q:v", "1"});
    // The low CRF value makes a large file for its picture size, which leaves the encoder room to
    // produce a smaller copy.
    const fs::path clip = generatedMedia("library-roomy-30fps.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                                     "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
    // Differs from the clip above only in its frame rate, 120 instead of 30. The Slo-mo shapes use
    // this file as the original and the 30 fps clip as its render.
    const fs::path slomo = generatedMedia("library-roomy-120fps.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=120:duration=1",
                                                                       "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p"});
    for (const auto& needed : {photo, large, raw, liveVideo, render, clip, slomo}) SKIP_WITHOUT(needed);
    // Shared by all edited shapes and added again in each round, so it has to outlast the clearing
    // of the root folder at the end of a round.
    const fs::path plist = dir / "Adjustments.plist";
    writeFile(plist, adjustmentPlist());

    struct Shape {
        std::string name;
        std::vector<std::pair<int, fs::path>> files;
        std::vector<std::string> names;
        // Read only for photos in the room check but handed to each job, so the two Slo-mo shapes
        // can show that it makes no difference to them.
        bool keepEditsEditable = true;
    };
    const Shape shapes[] = {
        {"photo", {{1, large}}, {"IMG_0001.JPG"}},
        {"RAW pair", {{1, photo}, {4, raw}}, {"IMG_0002.JPG", "IMG_0002.DNG"}},
        {"Live Photo", {{1, photo}, {9, liveVideo}}, {"IMG_0003.JPG", "IMG_0003.MOV"}},
        {"Live Photo with a RAW file", {{1, photo}, {9, liveVideo}, {4, raw}}, {"IMG_0004.JPG", "IMG_0004.MOV", "IMG_0004.DNG"}},
        {"edited photo, edits kept editable", {{1, large}, {5, render}, {7, plist}},
         {"IMG_0005.JPG", "FullSizeRender.jpg", "Adjustments.plist"}},
        {"edited photo, edits baked in", {{1, large}, {5, render}, {7, plist}},
         {"IMG_0006.JPG", "FullSizeRender.jpg", "Adjustments.plist"}, false},
        {"edited Live Photo", {{1, photo}, {9, liveVideo}, {5, render}, {7, plist}, {10, liveVideo}},
         {"IMG_0007.JPG", "IMG_0007.MOV", "FullSizeRender.jpg", "Adjustments.plist", "FullSizeRender.mov"}},
        {"edited video", {{2, clip}, {6, clip}}, {"IMG_0008.MOV", "FullSizeRender.mov"}},
        {"edited video with its edit data", {{2, clip}, {6, clip}, {7, plist}},
         {"IMG_0009.MOV", "FullSizeRender.mov", "Adjustments.plist"}},
        // Its edit stays editable in the copy, whatever the photos' setting: Originals takes the unedited clip alone.
        {"edited Slo-mo video", {{2, slomo}, {6, clip}, {7, plist}}, {"IMG_0010.MOV", "FullSizeRender.mov", "Adjustments.plist"}},
        {"edited Slo-mo video, photo edits baked in", {{2, slomo}, {6, clip}, {7, plist}},
         {"IMG_0011.MOV", "FullSizeRender.mov", "Adjustments.plist"}, false},
    };
    for (const bool includeRAW : {true, false}) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(shape.name + (includeRAW ? ", RAW on" : ", RAW off"));
            const auto identifier = addAsset(*library, shape.files, [&](photos::AssetCreation& a) {
                for (std::size_t i = 0; i < shape.names.size(); ++i) a.resources[i].originalFilename = shape.names[i];
            });
            const std::int64_t onDisk = bytesOnDisk(identifier);
            const MediaItem item = itemOf(identifier);
            MediaRowContext context;
            // The screens must be asked with the same RAW setting as the round. It decides whether
            // a photo is eligible, but must not change how many bytes the asset is said to take.
            context.includeRAW = includeRAW;
            for (const auto& [screen, bytes] : figuresBefore(item, context)) EXPECT_EQ(bytes, onDisk) << screen;
            if (!item.photo) {
                EXPECT_EQ(VideoInfoTexts::selection({item}).totalSize, Format::bytes(onDisk)) << "a selection of videos";
            }
            // With RAW off a shape with a RAW file is kept as is, and the others run as with it on.
            if (!includeRAW) {
                fs::remove_all(root);
                continue;
            }

            // What Originals will keep for the job, as the room check and the Overview foresee it, is
            // what it holds once the job is done.
            EncodeJob queued = job(identifier, item.kind, item.filename);
            queued.snapshot = item.snapshot();
            queued.options.includeRAW = includeRAW;
            queued.options.keepOriginals = true;
            queued.options.keepEditsEditable = shape.keepEditsEditable;
            // Affects only the speed of the encoding and the size of the copy. The expectations
            // use the size the copy really has, so they hold with any preset.
            if (!item.photo) queued.profile.x265Preset = "ultrafast";
            // Taken before the run, since it is a prediction; the files found in Originals
            // afterwards are its test.
            const std::int64_t forecast = ArchiveForecast::of({queued}).bytes;
            if (item.photo) {
                EXPECT_EQ(originalsNeed(item, shape.keepEditsEditable), forecast) << "the room check";
            }

            const auto done = ranWhole(queued);
            ASSERT_EQ(done.run.status, JobStatus::completed) << done.run.error.value_or("");
            const std::int64_t copy = done.result.outputSize.value();
            const std::int64_t inOriginals = bytesOf(JobOriginalFiles::paths(done));

            // Compared with the files in Originals and not with the whole asset, because the two
            // can differ. For a Slo-mo video with an original of 3 MB and a render of 1 MB, the
            // asset takes 4 MB and its edit data, but Originals keeps 3 MB.
            EXPECT_EQ(forecast, inOriginals) << "what the Overview said Originals would keep";
            const auto held = HeldSpace::of({done}, {}, Clock::now());
            EXPECT_EQ(held.inOriginals, inOriginals) << "kept in Originals";
            EXPECT_EQ(held.inLibrary, onDisk) << "originals still in the library";
            EXPECT_EQ(JobTile::of(done).size, Format::bytes(onDisk)) << "the job's tile";
            EXPECT_EQ(JobRow{&done}.original(), onDisk) << "the job's row";
            EXPECT_EQ(done.savedBytes(), onDisk - copy) << "the saving";
            EXPECT_EQ(DeletionSummary::ofJobs({done}).bytes, onDisk) << "the Move question";
            // From here the context knows the finished job under the item's id. The row may now
            // draw on the job's result, yet its size must remain that of the originals and not
            // become that of the copy.
            context.jobs.insert_or_assign(item.id(), done);
            EXPECT_EQ(context.row(item)->size, onDisk) << "the browser's tile after the job";
            if (item.photo) {
                const auto row = context.row(item);
                const auto card = PhotoInspectorTexts::result(*item.photo, {row->estimate, row->rough});
                // A missing card is replaced by an empty Result, so it is reported as a mismatch
                // under this label instead of ending the test with an exception.
                EXPECT_EQ(card.value_or(PhotoInspectorTexts::Result{}).before, onDisk) << "the inspector's Result card after the job";
            }
            fs::remove_all(root);
        }
    }
}
