// The rules of the photo inspector: result card, resolution row, quality explanation, selection
// totals, camera details and the RAW pair card's texts.
#include "appmodel/inspector/PhotoDetails.h"
#include "appmodel/inspector/PhotoInspectorTexts.h"
#include "appmodel/inspector/PhotoSelectionTotals.h"
#include "appmodel/inspector/RAWPairTexts.h"
#include "model/settings/OriginalsHandling.h"
#include "model/media/MediaKind.h"

#include "../QueueingTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::jpegPhoto;
using test::ModelHarness;

// Checks the finished texts and totals that the photo inspector shows for given photos, settings
// and known sizes. Sizes come either as a rough number or as an estimate whose note tells an exact
// measurement from one taken on similar photos. The selection totals read measurements and jobs
// from a MediaRowContext, which has to be filled before compute(), and a signature over the same
// inputs tells when they must be computed again. The RAW pair texts depend on how originals are
// handled, so they are checked over the combinations of those settings.
TEST(PhotoInspectorTexts, ResultCardRoughExactOrFromSimilarPhotos) {
    auto photo = jpegPhoto("a");
    EXPECT_FALSE(PhotoInspectorTexts::result(photo, {}));
    // The second value is the rough size. Without it and without an estimate, as above, there is
    // nothing to put on a card.
    auto rough = PhotoInspectorTexts::result(photo, {std::nullopt, 2'000'000});
    ASSERT_TRUE(rough);
    EXPECT_TRUE(rough->isRough);
    EXPECT_TRUE(rough->offersMeasure);
    EXPECT_EQ(rough->title, "Result");

    CompressionEstimate exact{.estimatedBytes = 1'500'000, .notes = {"photo"}};
    auto measured = PhotoInspectorTexts::result(photo, {exact, std::nullopt});
    EXPECT_FALSE(measured->isRough);
    // An exact result leaves nothing to measure, while the rough one and the one from similar
    // photos still offer it.
    EXPECT_FALSE(measured->offersMeasure);
    EXPECT_EQ(measured->info, "Exact: this photo was compressed to HEIC in memory.");

    CompressionEstimate group{.estimatedBytes = 1'500'000, .lowBytes = 0, .highBytes = 2'000'000, .sampleCount = 12,
                              .notes = {"photo-group"}};
    auto sampled = PhotoInspectorTexts::result(photo, {group, std::nullopt});
    // The prefix is counted in bytes: the two dashes take three each in UTF-8, which makes 62. A
    // low bound of 0 is written as a dash, not as "0 MB".
    EXPECT_EQ(sampled->info.substr(0, 62), "Measured on 12 similar photos from your library: \u2014 \u2013 2 MB.");
    EXPECT_TRUE(sampled->offersMeasure);

    photo.mediaSubtypes = PhotoSubtype::live;
    auto live = PhotoInspectorTexts::result(photo, {std::nullopt, 2'000'000});
    EXPECT_EQ(live->title, "Result \u00B7 Photo + Video");
    // The video's size is not part of the photo's estimate, so the card says that it is missing
    // rather than leave the total looking complete.
    EXPECT_EQ(live->missing, "Video size not read yet");
}

TEST(PhotoInspectorTexts, ResolutionRowAndNoteFollowTheSettings) {
    // 8000 × 6000 is 48 MP, above the 24 MP that Balanced keeps.
    auto big = jpegPhoto("big", 20'000'000, 8000, 6000);
    auto row = PhotoInspectorTexts::resolution(big, PhotoQuality::balanced, PhotoResolution::automatic);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text, "48 MP \u2192 24 MP");
    EXPECT_EQ(row->help, "Resolution is set to Automatic in Settings \u2192 Photos: Balanced keeps up to 24 MP.");
    // There is no row when the photo keeps its size, here under High and under the Original
    // resolution.
    EXPECT_FALSE(PhotoInspectorTexts::resolution(big, PhotoQuality::high, PhotoResolution::automatic));
    EXPECT_FALSE(PhotoInspectorTexts::resolution(big, PhotoQuality::balanced, PhotoResolution::original));
    EXPECT_EQ(PhotoInspectorTexts::resolutionNote(std::nullopt), "");
    // The leading space lets the note follow another sentence directly, and the empty note above
    // then leaves no stray gap.
    EXPECT_EQ(PhotoInspectorTexts::resolutionNote(12'000'000),
              " Larger photos are scaled down to 12 MP (Resolution in Settings \u2192 Photos).");
    auto info = PhotoInspectorTexts::qualityInfo(PhotoQuality::smaller, 12'000'000);
    // Only the opening is compared word for word; of the rest the limit is checked.
    EXPECT_EQ(info.substr(0, 61), "Smaller: For archives. Fine detail may soften when zoomed in.");
    EXPECT_NE(info.find("12 MP"), std::string::npos);
}

TEST(PhotoInspectorTexts, FactsLineAndName) {
    auto photo = jpegPhoto("a");
    // Without a type identifier the kind comes from the file extension. The size is not known
    // here, hence the leading dash.
    photo.uniformTypeIdentifier = "";
    photo.filename = "IMG_1.heic";
    EXPECT_EQ(PhotoInspectorTexts::factsLine(photo), "\u2014 \u00B7 4000\u00D73000 \u00B7 HEIC");
    MediaItem item(photo);
    item.filename.clear();
    EXPECT_EQ(PhotoInspectorTexts::name(item), "\u2026");
}

TEST(PhotoSelectionTotals, CountsCompressibleKeptAndRough) {
    MediaRowContext context;
    auto measured = MediaItem(jpegPhoto("m", 4'000'000));
    auto guessed = MediaItem(jpegPhoto("g", 6'000'000));
    auto png = jpegPhoto("p", 1'000'000);
    // Both the type and the extension say PNG, and the context leaves PNG conversion off.
    png.uniformTypeIdentifier = "public.png";
    png.filename = "p.PNG";
    MediaItem video;
    video.source = MediaSource::file("/v.mov");
    video.sizeBytes = 9'000'000;
    // The key includes quality and resolution, so a measurement is found only under the settings
    // it was made with. It has to be built from this same context.
    context.photoExact[MediaRowContext::photoExactKey(measured, context.photoQuality, context.photoResolution)] =
        CompressionEstimate{.estimatedBytes = 5'000'000, .notes = {"photo"}}; // larger than the original
    auto totals = PhotoSelectionTotals::compute({measured, guessed, MediaItem(png), video}, context);
    // 4 + 6 + 1 + 9 MB: the total covers the whole selection, including what will not be
    // compressed.
    EXPECT_EQ(totals.total, 20'000'000);
    EXPECT_EQ(totals.kept, 1) << "the PNG while PNG is off; the video counts in neither";
    EXPECT_EQ(totals.compressible, 2);
    EXPECT_EQ(totals.before, 10'000'000);
    // The measured copy would be 5 MB against 4 MB before, and that must not push the result above
    // the originals. It is an upper bound because the other photo's size is only a guess.
    EXPECT_LE(totals.after, 10'000'000);
    EXPECT_TRUE(totals.isRough) << "one photo with only a rough size makes the whole result rough";
}

// A photo its last job kept as is (its copy was larger, or it carries a depth map) promises no
// saving again, and says why; a done one counts in neither.
TEST(PhotoSelectionTotals, PhotosFinishedByTheirJobsPromiseNoSaving) {
    MediaRowContext context;
    const auto open = MediaItem(jpegPhoto("o", 4'000'000));
    const auto kept = MediaItem(jpegPhoto("k", 4'000'000));
    const auto done = MediaItem(jpegPhoto("d", 4'000'000));
    EncodeJob keptJob;
    keptJob.source = kept.source;
    // A skipped job with an error text is what marks a photo as kept as is, and that text becomes
    // the reason shown.
    keptJob.run.status = JobStatus::skipped;
    keptJob.run.error = "The copy is 14% larger.";
    context.jobs.insert_or_assign(kept.id(), keptJob);
    EncodeJob doneJob;
    doneJob.source = done.source;
    doneJob.run.status = JobStatus::completed;
    context.jobs.insert_or_assign(done.id(), doneJob);

    const auto totals = PhotoSelectionTotals::compute({open, kept, done}, context);
    EXPECT_EQ(totals.compressible, 1);
    EXPECT_EQ(totals.kept, 1);
    // Only the photo without a job still counts towards the saving; the total keeps the three at 4
    // MB each.
    EXPECT_EQ(totals.before, 4'000'000);
    EXPECT_EQ(totals.total, 12'000'000);
    EXPECT_EQ(context.keptAsIsReason(kept), "The copy is 14% larger.");
    EXPECT_EQ(context.keptAsIsReason(open), std::nullopt);
    EXPECT_EQ(context.keptAsIsReason(done), std::nullopt);
}

TEST(PhotoSelectionTotals, SignatureSeesEveryItemAndEachInput) {
    std::vector<MediaItem> first, second;
    for (std::string id : {"a", "b", "c", "d", "e"}) first.emplace_back(jpegPhoto(id));
    // Same count, same first and last photo: a signature built from those alone would miss the
    // three that differ in the middle.
    for (std::string id : {"a", "x", "y", "z", "e"}) second.emplace_back(jpegPhoto(id));
    PhotoSelectionTotals::Inputs inputs;
    auto base = PhotoSelectionTotals::signature(first, inputs);
    EXPECT_NE(base, PhotoSelectionTotals::signature(second, inputs)) << "same count and ends, other photos";
    // Each edit starts from a fresh copy of the unedited inputs, so a difference can only come
    // from that one field.
    auto changed = [&](auto edit) {
        auto copy = inputs;
        edit(copy);
        return PhotoSelectionTotals::signature(first, copy);
    };
    EXPECT_NE(base, changed([](auto& i) { i.includePNG = true; }));
    EXPECT_NE(base, changed([](auto& i) { i.includeRAW = true; }));
    EXPECT_NE(base, changed([](auto& i) { i.isMeasuring = true; }));
    EXPECT_NE(base, changed([](auto& i) { i.estimatesRevision = 1; })) << "a new measurement";
    EXPECT_NE(base, changed([](auto& i) { i.quality = PhotoQuality::high; }));
    // The same input must give the same signature, or the totals would be computed again for
    // nothing.
    EXPECT_EQ(base, PhotoSelectionTotals::signature(first, inputs));

    // A shown photo's job ending takes back its saving: the totals differ, so must the signature.
    MediaRowContext context;
    EncodeJob job;
    job.source = first[2].source;
    job.run.status = JobStatus::running;
    context.jobs.insert_or_assign(first[2].id(), job);
    // The inputs hold a pointer to the job map, not a copy. This signature therefore has to be
    // taken before the job is marked completed below, or both would describe the finished job.
    const auto running = changed([&](auto& i) { i.jobs = &context.jobs; });
    const auto whileRunning = PhotoSelectionTotals::compute(first, context);
    job.run.status = JobStatus::completed;
    context.jobs.insert_or_assign(first[2].id(), job);
    // Asserted first, because the signature check below proves something only if the totals really
    // changed.
    ASSERT_NE(whileRunning, PhotoSelectionTotals::compute(first, context));
    EXPECT_NE(running, changed([&](auto& i) { i.jobs = &context.jobs; }));
}

TEST(PhotoDetails, CameraLensExposureAndMegapixels) {
    struct Camera { std::string make, model; std::optional<std::string> text; };
    // The make is put in front unless the model already carries it. "NIKON CORPORATION" counts as
    // carried by "Nikon Z 6" despite the letter case and the extra word, and Apple is left off an
    // iPhone. Spaces around the make are trimmed, and a make without a model gives no text.
    for (auto c : {Camera{"Canon", "Canon EOS R5", "Canon EOS R5"}, Camera{"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
                   Camera{"Apple", "iPhone 15 Pro", "iPhone 15 Pro"}, Camera{"Canon", "", std::nullopt},
                   Camera{"NIKON CORPORATION", "Nikon Z 6", "Nikon Z 6"}, Camera{"  FUJIFILM ", "X-T5", "FUJIFILM X-T5"}}) {
        SCOPED_TRACE(c.make + "/" + c.model);
        EXPECT_EQ(PhotoDetails::format(CameraFacts{.make = c.make, .model = c.model}, 1, 1).camera, c.text);
    }
    // The 35 mm equivalent wins over the real 6.9 mm. With no equivalent, as in the next check,
    // 4.25 is rounded to 4 mm, and a whole aperture is written without a decimal.
    EXPECT_EQ(PhotoDetails::format({.focalLength = 6.9, .focalLengthIn35mm = 24, .fNumber = 1.78}, 1, 1).lens,
              "24 mm \u0192/1.8");
    EXPECT_EQ(PhotoDetails::format({.focalLength = 4.25, .fNumber = 2}, 1, 1).lens, "4 mm \u0192/2");
    // The lens's own name is used when there are no numbers to show.
    EXPECT_EQ(PhotoDetails::format({.lensModel = "iPhone back camera"}, 1, 1).lens, "iPhone back camera");
    EXPECT_EQ(PhotoDetails::format({}, 1, 1).lens, std::nullopt);

    // 1 / 0.4 is 2.5 and rounds up to "1/3 s". The double nearest to 0.95 lies slightly below it,
    // so one decimal gives 0.9 and not 1.0.
    struct Exposure { double t; std::string text; };
    // From half a second on, "1/n" would read "1/1 s" or "1/2 s" for times that are neither.
    for (auto c : {Exposure{0.008, "1/125 s"}, Exposure{0.4, "1/3 s"}, Exposure{0.5, "0.5 s"}, Exposure{0.67, "0.7 s"},
                   Exposure{0.95, "0.9 s"}, Exposure{1, "1.0 s"}, Exposure{2.5, "2.5 s"}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(PhotoDetails::exposureTime(c.t), c.text);
    }
    // Of several ISO values the first is shown.
    EXPECT_EQ(PhotoDetails::format({.exposureTime = 0.008, .isoSpeeds = {64, 100}}, 1, 1).exposure, "1/125 s \u00B7 ISO 64");

    // Below ten million pixels one decimal is kept: 3648 × 2730 is 9,959,040 and reads "10.0 MP",
    // while exactly ten million reads "10 MP". A side of 0 means the size is unknown and gives no
    // text.
    struct Pixels { std::int64_t w, h; std::optional<std::string> text; };
    for (auto c : {Pixels{4032, 3024, "12 MP"}, Pixels{3648, 2730, "10.0 MP"}, Pixels{4000, 2500, "10 MP"},
                   Pixels{0, 100, std::nullopt}}) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(PhotoDetails::format({}, c.w, c.h).megapixels, c.text);
    }
}

TEST(PhotoDetails, ReadsOnlyLibraryOriginalsOnThisComputer) {
    MediaItem file;
    file.source = MediaSource::file("/p.jpg");
    // Records whether the library was asked. The file has to be tried first, since the flag is not
    // reset before the library photo.
    bool asked = false;
    auto locate = [&](const std::string&) -> std::optional<std::filesystem::path> {
        asked = true;
        return std::nullopt;
    };
    EXPECT_FALSE(PhotoDetails::load(file, locate));
    EXPECT_FALSE(asked) << "a file on disk is never looked up in the library";
    EXPECT_FALSE(PhotoDetails::load(MediaItem(jpegPhoto("remote")), locate)) << "not on this computer";
    EXPECT_TRUE(asked);
}

TEST(RAWPairTexts, KindFromTheExtensionElseTheFormat) {
    struct Case { RAWPairPart part; std::string kind; };
    // The extension is used as written, in capitals, so "jpg" gives JPG and not JPEG. An empty
    // name or one without an extension falls back to the format.
    for (const auto& c : {Case{{"IMG_1.dng", PhotoFormat::raw}, "DNG"}, Case{{"IMG_1.jpg", PhotoFormat::jpeg}, "JPG"},
                          Case{{"", PhotoFormat::raw}, "RAW"}, Case{{"noext", PhotoFormat::heic}, "HEIC"}}) {
        SCOPED_TRACE(c.part.filename);
        EXPECT_EQ(RAWPairTexts::fileKind(c.part), c.kind);
    }
    EXPECT_EQ(RAWPairTexts::name({"", PhotoFormat::raw}), "Name not read yet");
}

// At RAW on, what the RAW pair card, the pair's badge and Add All's question say of the copy and of
// the originals is true for the asset and the settings: a Live Photo's copy is its still and its
// compressed video, and a RAW file that Originals does not keep is said to leave, and when.
TEST(RAWPairTexts, SayWhatTheCopyIsAndWhenTheRAWFileLeaves) {
    const auto contains = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
    // Eight combinations of asset and settings. Comparing contains() with a condition checks both
    // directions: the phrase is there when it is true and absent when it would be false.
    for (const bool live : {false, true})
        for (const bool keep : {true, false})
            for (const bool moveWhenDone : {false, true}) {
                auto photo = jpegPhoto("IMG_1");
                photo.hasRAWPair = true;
                // The RAW file's name has to appear in the text that says what leaves the library.
                photo.alternate = AlternatePhoto{"IMG_1.DNG", "com.adobe.raw-image", 20'000'000};
                if (live) photo.mediaSubtypes = PhotoSubtype::live;
                const OriginalsHandling originals{.keepOriginals = keep, .moveWhenDone = moveWhenDone};
                SCOPED_TRACE(std::string(live ? "Live Photo with a RAW file" : "RAW pair") + (keep ? ", originals kept" : "") +
                             (moveWhenDone ? ", moved when the queue finishes" : ""));
                // The card and the badge describe the same copy, so both texts must pass the same
                // checks.
                for (const auto& text : {RAWPairTexts::info(photo, true, originals),
                                         help(PhotoTag::rawPairConverted, photo, originals)}) {
                    SCOPED_TRACE(text);
                    EXPECT_EQ(contains(text, "a single HEIC of the photo"), !live);
                    EXPECT_EQ(contains(text, "its still as it was with the compressed video, without the RAW file"), live);
                    EXPECT_EQ(contains(text, live ? "All three files" : "Both files"), keep);
                    EXPECT_EQ(contains(text, std::string("IMG_1.DNG goes to Recently Deleted with the original ") +
                                                 (moveWhenDone ? "when the queue finishes" : "once you move it there") +
                                                 ", and 30 days later it is gone for good."),
                              !keep);
                }
                const auto adding = originals.queueingText();
                SCOPED_TRACE(adding);
                // With keep off and no automatic move, the originals wait in the library for the
                // user. With the automatic move on, the text names the end of the queue instead,
                // and the final deletion too unless a copy is kept.
                EXPECT_EQ(contains(adding, "until you move them to Recently Deleted"), !keep && !moveWhenDone);
                EXPECT_EQ(contains(adding, "Originals stay in the library"), !moveWhenDone);
                EXPECT_EQ(contains(adding, "the queue finishes"), moveWhenDone);
                EXPECT_EQ(contains(adding, "Originals folder"), keep);
                EXPECT_EQ(contains(adding, "gone for good"), !keep && moveWhenDone);
                EXPECT_EQ(contains(originals.compressingText(), "never deletes anything by itself"), !moveWhenDone);
                EXPECT_EQ(contains(originals.compressingText(), "goes to Recently Deleted when the queue finishes"), moveWhenDone);
                EXPECT_EQ(contains(originals.notKeptText(), "once you move originals"), !moveWhenDone);
                // With conversion off the pair is left alone, so this holds for each setting of
                // the originals.
                EXPECT_TRUE(contains(RAWPairTexts::info(photo, false, originals), "Kept as is. Turn on \u201CConvert RAW to HEIC\u201D"));
            }

    // The move at the end of a run needs an imported copy: without the import the stored choice moves nothing.
    ModelHarness h;
    h.settings.setDeleteOriginalsWhenDone(true);
    h.settings.setKeepOriginals(false);
    // This first reading relies on the import being on by default in the harness's settings.
    EXPECT_EQ(OriginalsHandling::of(h.settings), (OriginalsHandling{.keepOriginals = false, .moveWhenDone = true}));
    h.settings.setImportIntoPhotos(false);
    EXPECT_EQ(OriginalsHandling::of(h.settings), (OriginalsHandling{.keepOriginals = false, .moveWhenDone = false}));

    auto live = jpegPhoto("IMG_2");
    live.hasRAWPair = true;
    live.alternate = AlternatePhoto{"IMG_2.DNG", "com.adobe.raw-image", 20'000'000};
    live.mediaSubtypes = PhotoSubtype::live;
    // The loop above looks for phrases only. The two full texts here also fix their order,
    // punctuation and joins for the longest case, a Live Photo with a RAW file.
    EXPECT_EQ(help(PhotoTag::rawPairConverted, live, {.keepOriginals = false, .moveWhenDone = true}),
              "RAW + JPEG \u2014 one Live Photo in the library with three files. The copy is its still as it was with "
              "the compressed video, without the RAW file. \u201COriginals from the library\u201D is off in Settings \u2192 "
              "Storage, so IMG_2.DNG goes to Recently Deleted with the original when the queue finishes, and 30 days "
              "later it is gone for good.");
    EXPECT_EQ(RAWPairTexts::info(live, true, {.keepOriginals = true}),
              "One Live Photo in the library with three files: its still, its video and its RAW, shot together. When "
              "compressed, the copy is its still as it was with the compressed video, without the RAW file. All three "
              "files go to the Originals folder if \u201COriginals from the library\u201D is on in Settings \u2192 Storage.");
}

} // namespace
} // namespace shrinkwell
