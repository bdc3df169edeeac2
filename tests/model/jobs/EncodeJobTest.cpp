/*
 * Fixes the behaviour of the job record through its life, from creation over start, progress and
 * finish to recovery, retry and a repeat run. It also covers the JSON the record is stored as and
 * the questions asked of a finished job: savings, deletion of the original, its archive, its
 * quality label and where its copy is. Lifecycle tests run one step on a copy of a job, edit a
 * second copy by hand and compare whole records, so a field changed by accident fails too. Answers
 * about disk and library come from callbacks or from real files in a temporary directory.
 */
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include "runtime/Json.h"
#include "runtime/Uuid.h"

#include "TestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

// All times fall on one day and differ by hour, so a larger hour is a later time. The 5 seconds
// make a date written without its seconds visible: at(9) has to appear as 2026-03-14T09:00:05Z.
TimePoint at(int hour, int minute = 0) { return *fromUtc(2026, 3, 14, hour, minute, 5); }

// Leaves the optional settings absent, which the test for left-out keys relies on: an optional
// given a value here would add its key to the text.
JobOptions sampleOptions() {
    JobOptions o;
    o.compressedDirectory = "/out/Compressed";
    o.originalsDirectory = "/out/Originals";
    o.albumName = "To be deleted";
    o.journalPath = "/out/journal.jsonl";
    return o;
}

// Gives every optional setting a value, so that all 24 keys are written. Several are false on
// purpose: a stored false has to stay distinct from an absent key. A new optional needs a value
// here as well as a place in the key lists below.
JobOptions fullOptions() {
    JobOptions o = sampleOptions();
    o.temporaryDirectory = "/out/Temp";
    o.copyLocalOriginals = false;
    o.importIntoPhotos = true;
    o.copyAlbums = true;
    o.copyTitles = true;
    o.copyKeywords = std::vector<std::string>{"Pressbloom", "Compressed"};
    o.deleteOriginalWhenDone = false;
    o.keepOriginals = true;
    o.keepCompressedCopies = true;
    o.photoQuality = 0.75;
    o.photoMaxPixels = 24000000;
    o.includePNG = false;
    o.includeRAW = true;
    o.keepEditsEditable = true;
    o.originalsLayout = OriginalsLayout::standard();
    return o;
}

// Each call makes a new id, so two results of this function are never equal. Tests that compare
// whole records copy one job or carry its id over.
EncodeJob sampleJob(MediaSource source = MediaSource::photos("A1B2/L0/001")) {
    SourceSnapshot snapshot;
    snapshot.filename = "IMG_0001.MOV";
    snapshot.sizeBytes = 1000;
    snapshot.duration = Seconds(12.5);
    snapshot.width = 1920;
    snapshot.height = 1080;
    return EncodeJob::create(source, snapshot, EncodingProfile{}, sampleOptions(), MediaKind::video, IgnoreJournal::no, at(9));
}

// Fills in every optional field so that the JSON tests see each key. The values need not agree
// with each other: the job is completed and yet has a partial path, which finish() would have
// cleared. Tests of retry and of later copies also start from it and change what they need.
EncodeJob fullJob() {
    EncodeJob job = sampleJob();
    // The values are matched to the members by position, so they must follow the declared order,
    // the same order the snapshot's key list checks below.
    job.snapshot = {"IMG_0001.MOV", 1000, Seconds(12.5), 1920, 1080, 29.97, "hevc", at(8), true, "84", false, "IMG_0001.DNG", 20, 600};
    job.options = fullOptions();
    job.run.status = JobStatus::completed;
    job.run.progress = 1;
    job.run.startedAt = at(10);
    job.run.finishedAt = at(11);
    job.run.elapsed = Seconds(3600.5);
    job.result.outputPath = "/out/Compressed/IMG_0001.mov";
    job.result.originalPath = "/out/Originals/IMG_0001.MOV";
    job.result.originalPaths = std::vector<std::string>{"/out/Originals/IMG_0001.MOV", "/out/Originals/IMG_0001.AAE"};
    job.run.partialPath = "/out/Compressed/IMG_0001.partial.mov";
    job.result.sourceSize = 1000;
    job.result.outputSize = 400;
    job.result.archivedSize = 700;
    // One part of a pair: the photo half with its file name, a flag, and two sizes. One entry is
    // enough to send the nested list through JSON and back.
    job.result.pairSizes = LivePairSizes{{{LivePartKind::photo, "IMG_0001.HEIC", false, 10, 5}}};
    job.result.photoResize = PhotoResize{{4000, 3000}, {2000, 1500}};
    job.result.actualEncoder = Encoder::libx265;
    job.run.error = "none";
    job.result.warnings = {"A warning."};
    job.attempts = 2;
    job.run.wasInterrupted = true;
    job.run.keptForGood = true;
    job.ignoreJournal = true;
    job.result.importedAssetIdentifier = "C3D4/L0/001";
    job.result.importVerified = true;
    job.result.fieldsCopied = false;
    job.result.originalDeletedAt = at(12);
    return job;
}

// Returns the keys in the order the object holds them, so comparing the result with a list checks
// order as well as presence.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
}

TEST(EncodeJobJson, AllFieldsInDeclaredOrderAndRoundTrip) {
    EncodeJob job = fullJob();
    Json j = job;
    // The last key, closingId, has no field of its own in the job: it repeats the id at the end of
    // the text, and reading checks that the two agree.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{
        "id", "source", "snapshot", "profile", "options", "kind", "status", "progress", "stage", "addedAt",
        "startedAt", "finishedAt", "elapsed", "outputPath", "originalPath", "originalPaths", "partialPath",
        "sourceSize", "outputSize", "archivedSize", "pairSizes", "photoResize", "actualEncoder", "error", "warnings",
        "attempts", "wasInterrupted", "keptForGood", "ignoreJournal", "importedAssetIdentifier", "importVerified",
        "fieldsCopied", "originalDeletedAt", "closingId"}));
    EXPECT_EQ(keysOf(j["snapshot"]), (std::vector<std::string>{"filename", "sizeBytes", "duration", "width",
        "height", "frameRate", "codec", "creationDate", "isHDR", "dolbyVision", "hasRAWPair", "alternateFilename",
        "editBytes", "uneditedBytes"}));
    EXPECT_EQ(j["options"].size(), 24u);
    EXPECT_EQ(j["addedAt"], "2026-03-14T09:00:05Z");
    EXPECT_EQ(j["source"], (Json{{"photos", {{"identifier", "A1B2/L0/001"}}}}));
    // Two round trips: the first stays within JSON values, the second also passes through text,
    // where number formatting or escaping could lose something.
    EXPECT_EQ(j.get<EncodeJob>(), job);
    EXPECT_EQ(parseJson(dumpJson(j))->get<EncodeJob>(), job);
}

TEST(EncodeJobJson, AbsentOptionalsAreLeftOutNeverNull) {
    EncodeJob job = sampleJob(MediaSource::file("/videos/a b.mov"));
    // The helper always sets a kind, so it is removed here to be left out like the other absent
    // optionals.
    job.kind.reset();
    std::string text = dumpJson(job);
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    Json j = job;
    // Plain fields are written even at their starting value, such as an empty stage or an empty
    // warnings list. keptForGood is missing although wasInterrupted is there, because only the
    // former is optional.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "source", "snapshot", "profile", "options", "status",
        "progress", "stage", "addedAt", "warnings", "attempts", "wasInterrupted", "ignoreJournal", "closingId"}));
    EXPECT_EQ(j["stage"], "");
    EXPECT_EQ(j["warnings"], Json::array());
    EXPECT_NE(text.find(R"("path":"/videos/a b.mov")"), std::string::npos) << "slashes are not escaped";
    EXPECT_EQ(j.get<EncodeJob>(), job);
}

TEST(EncodeJobJson, ReadingRules) {
    Json good = fullJob();
    // Keys in any order, unknown keys ignored, null optionals absent, a lower-case id made canonical.
    Json reordered = Json::object();
    std::vector<std::string> keys = keysOf(good);
    // Copies the keys last to first, so closingId now comes before the id it is checked against;
    // reading may not depend on which one it meets first.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) reordered[*k] = good[*k];
    reordered["somethingNew"] = 1;
    reordered["outputPath"] = nullptr;
    reordered["id"] = "6f1c2a9e-0b7d-4c43-9e2a-1d0c5b7a8e31";
    // The closing id has to change along with the id, otherwise the mismatch check would refuse
    // the job before the change to upper case could be seen.
    reordered["closingId"] = reordered["id"];
    EncodeJob read = reordered.get<EncodeJob>();
    EXPECT_FALSE(read.result.outputPath.has_value());
    EXPECT_EQ(read.id, "6F1C2A9E-0B7D-4C43-9E2A-1D0C5B7A8E31");
    // A job without a kind is still readable, and the kind stays absent instead of being filled
    // with a default.
    Json withoutKind = good;
    withoutKind.erase("kind");
    EXPECT_FALSE(withoutKind.get<EncodeJob>().kind.has_value());

    struct Bad { const char* key; Json value; };
    // A null value in this table means that the key is removed; the others replace the value with
    // a wrong type, an unknown name or a malformed id. The number for addedAt is refused because
    // jobs store their dates as text, unlike the estimate record, which stores seconds.
    for (const auto& [key, value] : {Bad{"warnings", nullptr}, Bad{"status", "paused"}, Bad{"id", "job-1"},
                                     Bad{"attempts", 1.5}, Bad{"addedAt", 795000000}, Bad{"startedAt", "yesterday"},
                                     Bad{"kind", "movie"}, Bad{"outputSize", "400"}, Bad{"actualEncoder", "x265"},
                                     Bad{"progress", "half"},
                                     // One job's text on another's end: the id it closes with is the other's.
                                     Bad{"closingId", "00000000-0000-4000-8000-000000000000"}}) {
        Json bad = good;
        if (value.is_null()) bad.erase(key);
        else bad[key] = value;
        EXPECT_THROW(bad.get<EncodeJob>(), JsonFormatError) << key;
    }
    Json badSnapshot = good;
    // An error inside a nested object has to reach the caller too, and not leave a job with a
    // width of zero.
    badSnapshot["snapshot"].erase("width");
    EXPECT_THROW(badSnapshot.get<EncodeJob>(), JsonFormatError);
}

TEST(MediaSourceJson, ExactlyOneCaseKey) {
    // Only the known case names are counted, so the extra key does not make this two cases.
    EXPECT_EQ((Json{{"photos", {{"identifier", "X"}}}, {"extra", 1}}).get<MediaSource>(), MediaSource::photos("X"));
    EXPECT_EQ((Json{{"file", {{"path", "/a"}}}}).get<MediaSource>(), MediaSource::file("/a"));
    for (const Json& bad : {Json::object(), Json{{"photos", {{"identifier", "X"}}}, {"file", {{"path", "/a"}}}}}) {
        // EXPECT_THROW checks only the type, so the exception is caught by hand to compare its
        // message. No case key and two case keys have to give the same sentence.
        try {
            bad.get<MediaSource>();
            ADD_FAILURE() << bad;
        } catch (const JsonFormatError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    // Each case has its own payload key: a file needs a path and does not accept an identifier.
    // The next line shows that the payload must be an object, not the bare path.
    EXPECT_THROW((Json{{"file", {{"identifier", "/a"}}}}).get<MediaSource>(), JsonFormatError);
    EXPECT_THROW((Json{{"file", "/a"}}).get<MediaSource>(), JsonFormatError);
    // The prefix keeps the two kinds apart, so a library identifier and a path with the same text
    // still give different keys.
    EXPECT_EQ(MediaSource::photos("X/L0/001").itemKey(), "photos:X/L0/001");
    EXPECT_EQ(MediaSource::file("/v/a.mov").itemKey(), "file:/v/a.mov");
}

TEST(JobOptionsJson, RequiredAndOptionalKeys) {
    JobOptions full = fullOptions();
    Json j = full;
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"compressedDirectory", "originalsDirectory",
        "temporaryDirectory", "copyLocalOriginals", "includeDolbyVision", "writeSearchMarker",
        "maxDurationDifference", "collisionPolicy", "addToAlbum", "albumName", "journalPath", "importIntoPhotos",
        "copyAlbums", "copyTitles", "copyKeywords", "deleteOriginalWhenDone", "keepOriginals",
        "keepCompressedCopies", "photoQuality", "photoMaxPixels", "includePNG", "includeRAW", "keepEditsEditable",
        "originalsLayout"}));
    EXPECT_EQ(j.get<JobOptions>(), full);

    Json noLayout = j;
    noLayout.erase("originalsLayout");
    EXPECT_FALSE(noLayout.get<JobOptions>().originalsLayout.has_value());
    // Being text that might seem dispensable does not make a key optional: the album name must be
    // present, while the layout above may be missing.
    Json noAlbum = j;
    noAlbum.erase("albumName");
    EXPECT_THROW(noAlbum.get<JobOptions>(), JsonFormatError);
    // An unknown policy name is refused and not replaced by a default; the elements of a list are
    // type-checked one by one; a pixel limit must be whole.
    for (auto [key, value] : {std::pair<const char*, Json>{"collisionPolicy", "rename"},
                              {"copyKeywords", Json::array({1})}, {"photoMaxPixels", 1.5}}) {
        Json bad = j;
        bad[key] = value;
        EXPECT_THROW(bad.get<JobOptions>(), JsonFormatError) << key;
    }
}

TEST(JobOutcome, EqualityComparesPayloads) {
    EXPECT_NE(JobOutcome::failed("Boom", {"a"}), JobOutcome::failed("Boom", {"b"}));
    EXPECT_EQ(JobOutcome::skipped("Done before"), JobOutcome::skipped("Done before"));
    // The case itself counts, not just the text: a cancelled outcome differs from a skipped one
    // even when the skip has an empty reason.
    EXPECT_NE(JobOutcome::cancelled(), JobOutcome::skipped(""));
}

TEST(EncodeJob, CreatedJobsStartPendingWithAFreshId) {
    EncodeJob a = sampleJob(), b = sampleJob();
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(isUuid(a.id));
    EXPECT_EQ(a.run.status, JobStatus::pending);
    EXPECT_EQ(a.run.progress, 0);
    EXPECT_EQ(a.run.stage, "");
    EXPECT_EQ(a.addedAt, at(9));
    // Creating a job is not an attempt; start() does the counting, so the first run brings this to
    // 1.
    EXPECT_EQ(a.attempts, 0);
    EXPECT_TRUE(a.result.warnings.empty());
    EXPECT_FALSE(a.run.startedAt || a.result.outputPath || a.run.error || a.result.originalDeletedAt);
}

TEST(EncodeJob, SavingsUseTheMeasuredSizeOrTheSnapshot) {
    struct Case { JobStatus status; std::optional<std::int64_t> source, output; std::int64_t snapshotSize;
                  std::optional<std::int64_t> saved; std::optional<double> fraction; };
    // In order: an output larger than the source saves 0, not -50. Without a measured source the
    // snapshot counts, so 1000 - 250 = 750, a fraction of 0.75. A measured 0 is used as it is and
    // not replaced by the snapshot's 1000, and no fraction is given because it would divide by
    // zero. Without an output size, or when the job failed, there is no answer at all.
    for (const auto& c : {Case{JobStatus::completed, 100, 150, 999, 0, 0.0},
                          Case{JobStatus::completed, std::nullopt, 250, 1000, 750, 0.75},
                          Case{JobStatus::completed, 0, 10, 1000, 0, std::nullopt},
                          Case{JobStatus::completed, 400, std::nullopt, 1000, std::nullopt, std::nullopt},
                          Case{JobStatus::failed, 400, 100, 1000, std::nullopt, std::nullopt}}) {
        EncodeJob job = sampleJob();
        job.run.status = c.status;
        job.result.sourceSize = c.source;
        job.result.outputSize = c.output;
        job.snapshot.sizeBytes = c.snapshotSize;
        EXPECT_EQ(job.savedBytes(), c.saved);
        EXPECT_EQ(job.savingsFraction(), c.fraction);
    }
}

// Deleting an original cannot be undone from here, so each condition is needed by itself. The test
// starts from a job that meets all of them.
TEST(EncodeJob, CanDeleteOriginalOnlyAfterAVerifiedDistinctCopy) {
    EncodeJob ok = sampleJob();
    ok.run.status = JobStatus::completed;
    ok.result.importedAssetIdentifier = "COPY/L0/001";
    ok.result.importVerified = true;
    EXPECT_TRUE(ok.canDeleteOriginal());

    // Works on a copy of the good job and applies a single change, so each refusal below can be
    // blamed on that change alone.
    auto changed = [&](auto change) { EncodeJob j = ok; change(j); return j.canDeleteOriginal(); };
    EXPECT_FALSE(changed([](EncodeJob& j) { j.run.status = JobStatus::failed; }));
    EXPECT_FALSE(changed([](EncodeJob& j) { j.source = MediaSource::file("/a.mov"); }));
    EXPECT_FALSE(changed([](EncodeJob& j) { j.result.importedAssetIdentifier.reset(); }));
    // If the import identified the original itself as the result, there is no second item, and
    // deleting the original would remove the only one in the library.
    EXPECT_FALSE(changed([](EncodeJob& j) { j.result.importedAssetIdentifier = j.source.value; }));
    // A check that was never made counts like one that failed: only an explicit true allows
    // deletion.
    EXPECT_FALSE(changed([](EncodeJob& j) { j.result.importVerified.reset(); }));
    EXPECT_FALSE(changed([](EncodeJob& j) { j.result.importVerified = false; }));
    EXPECT_FALSE(changed([](EncodeJob& j) { j.result.originalDeletedAt = at(13); }));
}

TEST(EncodeJob, HasRequiredArchive) {
    test::TempDir dir;
    std::string main = (dir / "IMG.HEIC").string(), pair = (dir / "IMG.MOV").string();
    std::string empty = (dir / "empty.AAE").string(), folder = (dir / "folder").string();
    test::writeFile(main, "heic");
    test::writeFile(pair, "mov");
    // A name on disk is no proof of an archived original: this file exists but has no bytes, and
    // the table expects it to be refused.
    test::writeFile(empty, "");
    fs::create_directory(folder);

    // A link in the archive is not an archived original, even when it points at one.
    std::string link = (dir / "link.MOV").string(), mainLink = (dir / "main-link.HEIC").string();
    fs::create_symlink(pair, link);
    fs::create_symlink(main, mainLink);

    using Paths = std::optional<std::vector<std::string>>;
    constexpr Manifest optional = Manifest::optional, required = Manifest::required;
    // The first three members go into the job, the next two are the arguments of the call, and the
    // text names the row when it fails.
    struct Case { std::optional<bool> keep; std::optional<std::string> path; Paths paths; int minimum;
                  Manifest manifest; bool expected; const char* what; };
    // The rules behind the rows: with keeping switched off nothing is required; an absent setting
    // counts as on. A minimum of 0 or -3 still asks for at least one file. Files are counted once
    // each, so the main file listed twice does not reach 2. When a manifest is present its first
    // entry must be the main path, and every entry must be a real file with content. An empty
    // manifest fails even where a manifest is optional.
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, 2, required, true, "originals not kept"},
        {true, std::nullopt, std::nullopt, 0, optional, false, "kept, nothing archived, minimum 0"},
        {std::nullopt, std::nullopt, std::nullopt, -3, optional, false, "absent keep counts as on"},
        {true, main, std::nullopt, 1, optional, true, "main file alone"},
        {true, main, std::nullopt, 1, required, false, "manifest required but absent"},
        {true, main, Paths{{main, pair}}, 2, required, true, "photo with its pair"},
        {true, main, Paths{{main, main}}, 2, required, false, "duplicates are one file"},
        {true, pair, Paths{{main, pair}}, 1, required, false, "main path differs from the manifest's first"},
        {true, std::nullopt, Paths{{main}}, 1, required, false, "manifest without main path"},
        {true, main, Paths{{main, empty}}, 2, required, false, "zero-byte file"},
        {true, main, Paths{{main, folder}}, 2, required, false, "a folder is not a file"},
        {true, main, Paths{{main, (dir / "gone").string()}}, 2, required, false, "missing file"},
        {true, main, Paths{std::vector<std::string>{}}, 0, required, false, "empty manifest"},
        {true, main, Paths{std::vector<std::string>{}}, 0, optional, false, "empty manifest, main path known"},
        {true, main, Paths{{main, link}}, 2, required, false, "a link to the pair"},
        {true, mainLink, std::nullopt, 1, optional, false, "the main path is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeJob job = sampleJob();
        job.options.keepOriginals = c.keep;
        job.result.originalPath = c.path;
        job.result.originalPaths = c.paths;
        EXPECT_EQ(job.hasRequiredArchive(c.minimum, c.manifest), c.expected);
    }
}

TEST(EncodeJob, ThumbnailSourceFollowsTheDeletedOriginal) {
    EncodeJob job = sampleJob();
    job.result.importedAssetIdentifier = "COPY";
    job.result.outputPath = "/out/a.mov";
    // As long as the original exists it is shown, even though an imported copy and an output file
    // are both known.
    EXPECT_EQ(job.thumbnailSource(), job.source);
    // From here the original is gone, and the fallbacks are removed one by one: the library copy
    // first, then the output file, and at last the source again, so there is always something to
    // ask for.
    job.result.originalDeletedAt = at(12);
    EXPECT_EQ(job.thumbnailSource(), MediaSource::photos("COPY"));
    job.result.importedAssetIdentifier.reset();
    EXPECT_EQ(job.thumbnailSource(), MediaSource::file("/out/a.mov"));
    job.result.outputPath.reset();
    EXPECT_EQ(job.thumbnailSource(), job.source);
}

// ----- Lifecycle rows, each checked against the whole record

EncodeJob runningJob() {
    EncodeJob job = sampleJob();
    // The leftover error gives start() something to clear; if it did not, the comparisons in the
    // tests using this job would carry the old text along.
    job.run.error = "old failure";
    job.start(at(10));
    return job;
}

TEST(EncodeJobLifecycle, StartAndProgress) {
    EncodeJob before = sampleJob();
    before.run.error = "old failure";
    // Left over from an earlier run, so that the reset to 0 on start can be seen.
    before.run.progress = 0.4;
    EncodeJob job = before;
    job.start(at(10));
    EncodeJob expected = before;
    expected.run.status = JobStatus::running;
    expected.run.startedAt = at(10);
    // start() raises the count from 0 to 1, and recovery and retry leave it alone, so it tells how
    // often the job was really begun.
    expected.attempts = 1;
    expected.run.error.reset();
    expected.run.progress = 0;
    expected.run.stage = "Starting";
    EXPECT_EQ(job, expected);

    // After the stage and the progress come the output path, the partial path and the original
    // path, all optional. This call gives only the partial path, and the next one the other two.
    EXPECT_TRUE(job.applyProgress("Encoding", 0.5, std::nullopt, "/t/p.partial.mov", std::nullopt));
    expected.run.stage = "Encoding";
    expected.run.progress = 0.5;
    expected.run.partialPath = "/t/p.partial.mov";
    EXPECT_EQ(job, expected);
    EXPECT_TRUE(job.applyProgress("Copying metadata", std::nullopt, "/out/a.mov", std::nullopt, "/o/a.MOV"));
    expected.run.stage = "Copying metadata";
    expected.result.outputPath = "/out/a.mov";
    expected.result.originalPath = "/o/a.MOV";
    EXPECT_EQ(job, expected) << "absent values never clear a field";

    EncodeJob pending = sampleJob();
    // A report that arrives when the job is not running changes nothing and returns false, so a
    // late message cannot write paths into a job that has not started.
    EXPECT_FALSE(pending.applyProgress("Encoding", 0.5, "/x", "/y", "/z"));
    EXPECT_EQ(pending.run.stage, "");
    EXPECT_FALSE(pending.result.outputPath.has_value());
}

// A full success: copy kept on disk, imported and verified. Tests vary it through single fields
// such as outputKept.
JobOutcome::Result sampleResult() {
    JobOutcome::Result r;
    r.outputPath = "/out/Compressed/a.mov";
    r.originalPath = "/out/Originals/a.MOV";
    r.originalPaths = std::vector<std::string>{"/out/Originals/a.MOV"};
    r.sourceSize = 1000;
    r.outputSize = 300;
    r.warnings = {"Audio was re-encoded."};
    r.importedAssetIdentifier = "COPY/L0/001";
    r.importVerified = true;
    r.fieldsCopied = true;
    r.outputKept = true;
    r.actualEncoder = Encoder::hardware;
    r.photoResize = PhotoResize{{4000, 3000}, {2000, 1500}};
    return r;
}

TEST(EncodeJobLifecycle, FinishCompleted) {
    EncodeJob before = runningJob();
    before.applyProgress("Encoding", 0.7, std::nullopt, "/t/a.partial.mov", std::nullopt);
    // Set by hand so that the test can see a completed run clear the mark of an earlier
    // interruption.
    before.run.wasInterrupted = true;
    before.result.pairSizes = LivePairSizes{}; // cleared: the result has none
    JobOutcome::Result r = sampleResult();
    std::vector<std::string> asked;
    EncodeJob job = before;
    // The callback answers whether the output file exists and records each path it is asked about.
    // The job may count as completed only after this answer, and the check after the comparison
    // shows that it is asked once, for the output path.
    job.finish(JobOutcome::completed(r), Seconds(42.5), at(11), [&](const std::string& p) { asked.push_back(p); return true; });

    EncodeJob expected = before;
    expected.run.finishedAt = at(11);
    expected.run.elapsed = Seconds(42.5);
    expected.run.partialPath.reset();
    expected.run.wasInterrupted = false;
    expected.run.status = JobStatus::completed;
    // Success sets the progress to 1, although the last report said 0.7.
    expected.run.progress = 1;
    expected.run.stage = "";
    expected.result.outputPath = r.outputPath;
    expected.result.originalPath = r.originalPath;
    expected.result.originalPaths = r.originalPaths;
    expected.result.sourceSize = 1000;
    expected.result.outputSize = 300;
    expected.result.actualEncoder = Encoder::hardware;
    expected.result.pairSizes.reset();
    expected.result.photoResize = r.photoResize;
    expected.result.warnings = r.warnings;
    expected.result.importedAssetIdentifier = r.importedAssetIdentifier;
    expected.result.importVerified = true;
    expected.result.fieldsCopied = true;
    EXPECT_EQ(job, expected);
    EXPECT_EQ(asked, std::vector<std::string>{r.outputPath});

    // An output that was not kept clears the path and is not looked for.
    r.outputKept = false;
    job = before;
    // A callback that throws proves that it is never called: any call would end the test with an
    // exception.
    job.finish(JobOutcome::completed(r), Seconds(42.5), at(11), [](const std::string&) -> bool { throw "not asked"; });
    expected.result.outputPath.reset();
    EXPECT_EQ(job, expected);
}

TEST(EncodeJobLifecycle, FinishCompletedButTheKeptOutputIsGone) {
    EncodeJob before = runningJob();
    before.applyProgress("Checking the copy", 0.9, "/out/Compressed/a.mov", "/t/a.partial.mov", std::nullopt);
    before.result.warnings = {"Earlier warning."};
    EncodeJob job = before;
    // The outcome says completed, but the callback finds no file, so the job must end as failed.
    job.finish(JobOutcome::completed(sampleResult()), Seconds(5), at(11), [](const std::string&) { return false; });
    // Built from the record before the end: stage, progress of 0.9, output path and the earlier
    // warning all stay. Nothing from the result is taken over, not even the identifier of the
    // imported copy, so the error text is the only place that tells of the copy in the library.
    EncodeJob expected = before;
    expected.run.finishedAt = at(11);
    expected.run.elapsed = Seconds(5);
    expected.run.partialPath.reset();
    expected.run.status = JobStatus::failed;
    // The library took the copy already: a new one would not be imported, so the sentence says so.
    expected.run.error = "The copy was gone from its folder when the job ended, so the job was not counted as done. "
                         "This job had already imported its copy into the library beside the original; the library "
                         "keeps it. Delete that copy in the library before you queue the item again, so that the new "
                         "copy is imported.";
    EXPECT_EQ(job, expected);
}

TEST(EncodeJobLifecycle, FinishFailedSkippedCancelled) {
    EncodeJob before = runningJob();
    before.applyProgress("Encoding", 0.3, "/out/a.mov", "/t/a.partial", std::nullopt);
    before.result.warnings = {"Old."};
    // Each outcome is applied to a fresh copy of the same running job, so the three endings can be
    // compared without one affecting the next.
    auto finished = [&](const JobOutcome& outcome) {
        EncodeJob job = before;
        job.finish(outcome, Seconds(7), at(11), [](const std::string&) { return true; });
        return job;
    };
    // What all these endings share: finish time, elapsed time, no partial path and an empty stage.
    // Progress is not among them: it stays at 0.3 unless the job was cancelled.
    EncodeJob common = before;
    common.run.finishedAt = at(11);
    common.run.elapsed = Seconds(7);
    common.run.partialPath.reset();
    common.run.stage = "";

    EncodeJob failed = common;
    failed.run.status = JobStatus::failed;
    failed.run.error = "ffmpeg exited with code 1";
    // The outcome's warnings replace the old ones and are not added to them.
    failed.result.warnings = {"New."};
    // The output the run was writing is not its own: another process may have put its copy there.
    failed.result.outputPath.reset();
    EXPECT_EQ(finished(JobOutcome::failed("ffmpeg exited with code 1", {"New."})), failed);

    // A skip keeps the output path and the old warnings; its reason is stored in the error field.
    EncodeJob skipped = common;
    skipped.run.status = JobStatus::skipped;
    skipped.run.error = "Already processed earlier (see journal.jsonl). Use Retry to process it again.";
    EXPECT_EQ(finished(JobOutcome::skipped(*skipped.run.error)), skipped);
    // Kept for good is not a status of its own: the job ends as skipped, with this flag as the
    // only difference.
    skipped.run.keptForGood = true;
    EXPECT_EQ(finished(JobOutcome::keptForGood(*skipped.run.error)), skipped);

    // Cancelling sets the progress back to 0 and drops the output path, but leaves no error text
    // and keeps the old warnings.
    EncodeJob cancelled = common;
    cancelled.run.status = JobStatus::cancelled;
    cancelled.run.progress = 0;
    cancelled.result.outputPath.reset();
    EXPECT_EQ(finished(JobOutcome::cancelled()), cancelled);
}

TEST(EncodeJobLifecycle, RecoverAfterACrash) {
    EncodeJob before = runningJob();
    before.applyProgress("Encoding", 0.3, "/out/a.mov", "/t/a.partial", "/o/a.MOV");
    EncodeJob job = before;
    // Meant for a job that was still marked as running when its process ended. It goes back to
    // pending, so it can be started again.
    job.recoverInterrupted();
    EncodeJob expected = before;
    expected.run.status = JobStatus::pending;
    expected.run.progress = 0;
    expected.run.stage = "";
    // The mark remembers the interruption until a run completes. The start time, the attempt count
    // and the path of the archived original are kept, while both the partial and the output path
    // are dropped.
    expected.run.wasInterrupted = true;
    expected.run.partialPath.reset();
    expected.result.outputPath.reset();
    EXPECT_EQ(job, expected);

    EncodeJob done = fullJob();
    EncodeJob untouched = done;
    done.recoverInterrupted();
    EXPECT_EQ(done, untouched) << "only running jobs are recovered";
}

TEST(EncodeJobLifecycle, RetryResetsUnfinishedWorkButNeverACompletedJob) {
    for (JobStatus status : {JobStatus::failed, JobStatus::cancelled, JobStatus::skipped}) {
        EncodeJob before = fullJob();
        before.run.status = status;
        EncodeJob job = before;
        ASSERT_TRUE(job.retry()) << rawValue(status);
        // A new job is the pattern for what retry leaves behind: results, errors, warnings, times
        // and flags of the old run are gone. Only identity, snapshot, options, time of adding and
        // the number of attempts are carried over, so the next start makes it 3.
        EncodeJob expected = sampleJob();
        expected.id = before.id;
        expected.snapshot = before.snapshot;
        expected.options = before.options;
        expected.addedAt = before.addedAt;
        expected.attempts = before.attempts;
        expected.ignoreJournal = true;
        EXPECT_EQ(job, expected) << rawValue(status);
    }
    // A completed job keeps the links to its copy and to its deleted original.
    for (JobStatus status : {JobStatus::completed, JobStatus::pending, JobStatus::running}) {
        EncodeJob job = fullJob();
        job.run.status = status;
        EncodeJob before = job;
        EXPECT_FALSE(job.retry()) << rawValue(status);
        EXPECT_EQ(job, before);
    }
}

TEST(EncodeJobLifecycle, CompressAgainMakesANewJobForCompletedOnly) {
    EncodeJob done = fullJob();
    auto again = done.compressedAgain(at(14));
    ASSERT_TRUE(again.has_value());
    // The repeat is a new job with the same source, snapshot, profile, options and kind, told to
    // ignore the journal. It begins with no attempts and no results.
    EncodeJob expected = EncodeJob::create(done.source, done.snapshot, done.profile, done.options, done.kind, IgnoreJournal::yes, at(14));
    // The id is random, so it is taken over before comparing; that it differs from the old job's
    // id is checked separately.
    expected.id = again->id;
    EXPECT_NE(again->id, done.id);
    EXPECT_EQ(*again, expected);
    done.run.status = JobStatus::failed;
    EXPECT_FALSE(done.compressedAgain(at(14)).has_value());
}

TEST(EncodeJobLifecycle, DeletedOriginalAndFieldsCopiedLater) {
    EncodeJob job = fullJob();
    job.result.originalDeletedAt.reset();
    job.markOriginalDeleted(at(15));
    EXPECT_EQ(job.result.originalDeletedAt, at(15));

    // Both forms of the sentence have to go, with and without a reason after it, so the match is
    // on the beginning of the text. Other warnings stay in place and the new ones are added at the
    // end.
    job.result.warnings = {"Title, caption and keywords weren't copied: Photos did not answer.", "Other.",
                    "Title, caption and keywords weren't copied"};
    job.setFieldsCopied(true, {"Keywords were shortened."});
    EXPECT_EQ(job.result.fieldsCopied, true);
    EXPECT_EQ(job.result.warnings, (std::vector<std::string>{"Other.", "Keywords were shortened."}));
}

// ----- Quality labels and the result copy

TEST(JobQualityLabel, PhotoAndVideoLabels) {
    // A column sized for qualityTitles() holds every label: the same words, a CRF's no longer than the one listed.
    const auto titles = EncodeJob::qualityTitles();
    const auto listed = [&](const std::string& title) {
        return std::ranges::any_of(titles, [&](const std::string& t) {
            return t == title || (t.starts_with("CRF ") && title.starts_with("CRF ") && title.size() <= t.size());
        });
    };
    EncodeJob photo = sampleJob();
    photo.kind = MediaKind::photo;
    struct PhotoCase { std::optional<double> quality; JobQuality expected; };
    // The comparison allows a small difference: 0.8505 still counts as 0.85 and is High. 0.7 lies
    // between two steps and is near neither, so it is Custom and has no level, and a missing
    // quality is treated the same way.
    for (const auto& c : {PhotoCase{0.8505, {2, "High"}}, PhotoCase{0.75, {1, "Balanced"}},
                          PhotoCase{0.6, {0, "Smaller"}}, PhotoCase{0.7, {std::nullopt, "Custom"}},
                          PhotoCase{std::nullopt, {std::nullopt, "Custom"}}}) {
        photo.options.photoQuality = c.quality;
        EXPECT_EQ(photo.quality(), c.expected);
        EXPECT_TRUE(listed(c.expected.title)) << c.expected.title;
    }
    photo.kind = MediaKind::livePhoto;
    photo.options.photoQuality = 0.6;
    EXPECT_EQ(photo.quality(), (JobQuality{0, "Smaller"}));

    EncodeJob video = sampleJob();
    // Fills in each setting that belongs to a preset, so that the label can be recognised from the
    // values. The result of values() is dereferenced, so this may be called only for presets that
    // have values.
    auto preset = [](QualityPreset p) {
        auto v = *values(p);
        EncodingProfile profile; // x265 without a measured quality: the level is not automatic
        profile.qualityLevel = QualityLevel::standard;
        profile.sdrCRF = v.sdrCRF;
        profile.hdrCRF = v.hdrCRF;
        profile.output.resolution = v.resolution;
        profile.output.frameRate = v.frameRate;
        profile.output.scaler = v.scaler;
        return profile;
    };
    struct VideoCase { EncodingProfile profile; JobQuality expected; };
    // One changed number is enough to lose the preset's name: with a CRF of 23 the label shows
    // that number and has no level.
    EncodingProfile custom = preset(QualityPreset::standard);
    custom.sdrCRF = 23;
    // With the hardware encoder the label follows the quality level and not the CRF. Measured
    // quality does not change the name, and the automatic level is shown as Medium.
    EncodingProfile hardwareLow;
    hardwareLow.encoder = Encoder::hardware;
    hardwareLow.qualityLevel = QualityLevel::low;
    EncodingProfile measuredHigh = hardwareLow;
    measuredHigh.qualityLevel = QualityLevel::high;
    measuredHigh.usesMeasuredQuality = true;
    EncodingProfile hardwareAutomatic = hardwareLow;
    hardwareAutomatic.qualityLevel = QualityLevel::automatic;
    for (const auto& c : {VideoCase{preset(QualityPreset::high), {2, "High"}},
                          VideoCase{preset(QualityPreset::standard), {1, "Medium"}},
                          VideoCase{preset(QualityPreset::low), {0, "Low"}},
                          VideoCase{custom, {std::nullopt, "CRF 23"}},
                          VideoCase{hardwareLow, {0, "Low"}}, VideoCase{measuredHigh, {2, "High"}},
                          VideoCase{hardwareAutomatic, {1, "Medium"}}}) {
        video.profile = c.profile;
        EXPECT_EQ(video.quality(), c.expected) << c.expected.title;
        EXPECT_TRUE(listed(c.expected.title)) << c.expected.title;
    }
}

TEST(JobResultCopy, FirstMatchWins) {
    using Unavailable = JobResultCopy::Unavailable;
    // The first callback answers for files, the second for library items, and the set holds the
    // paths that a later job has written again.
    auto yes = [](const std::string&) { return true; };
    auto no = [](const std::string&) { return false; };
    EncodeJob job = fullJob(); // completed, output path, imported copy COPY differs from source
    const std::string out = *job.result.outputPath;

    // The file is preferred when both copies exist. If it is gone or replaced, the library copy is
    // next, and only when that is missing too does the answer give a reason. Replaced takes
    // precedence over Missing.
    EXPECT_EQ(job.resultCopy(yes, yes, {}), (JobResultCopy{JobResultCopy::File{out}}));
    EXPECT_EQ(job.resultCopy(no, yes, {}), (JobResultCopy{JobResultCopy::Photos{"C3D4/L0/001"}}));
    EXPECT_EQ(job.resultCopy(yes, yes, {out}), (JobResultCopy{JobResultCopy::Photos{"C3D4/L0/001"}}))
        << "a replaced file is not shown even though it exists";
    EXPECT_EQ(job.resultCopy(yes, no, {out}), (JobResultCopy{Unavailable{Unavailable::Replaced{out}}}));
    EXPECT_EQ(job.resultCopy(no, no, {}), (JobResultCopy{Unavailable{Unavailable::Missing{out, true}}}));

    EncodeJob own = job;
    // The library would answer yes, but this identifier is the original and not a compressed copy,
    // so it is neither shown nor mentioned: the flag in Missing is false.
    own.result.importedAssetIdentifier = own.source.value; // the import found the original itself
    EXPECT_EQ(own.resultCopy(no, yes, {}), (JobResultCopy{Unavailable{Unavailable::Missing{out, false}}}));

    EncodeJob bare = job;
    bare.result.outputPath.reset();
    bare.result.importedAssetIdentifier.reset();
    // With neither a path nor an identifier there is nothing to look up, so callbacks that say yes
    // make no difference.
    auto missing = bare.resultCopy(yes, yes, {});
    EXPECT_EQ(missing, (JobResultCopy{Unavailable{Unavailable::Missing{std::nullopt, false}}}));
    EXPECT_EQ(std::get<Unavailable>(missing.value).explanation(),
              "The compressed file is no longer on disk. It was moved, renamed or deleted.");

    EncodeJob pending = sampleJob();
    // The status is decided before any lookup, so the reason is that the job has not completed,
    // not that a file is missing.
    EXPECT_EQ(pending.resultCopy(yes, yes, {}), (JobResultCopy{Unavailable{Unavailable::NotCompleted{}}}));
}

TEST(JobResultCopy, Explanations) {
    using U = JobResultCopy::Unavailable;
    // The message quotes only the last part of the path. The flag chooses the ending: true says
    // that the library copy was deleted as well, false speaks of the file alone.
    EXPECT_EQ((U{U::Missing{"/out/Compressed/IMG_1.mov", true}}).explanation(),
              "\u201CIMG_1.mov\u201D is no longer in the Compressed folder, and its copy was deleted from the "
              "library.");
    EXPECT_EQ((U{U::Missing{"/out/Compressed/IMG_1.mov", false}}).explanation(),
              "\u201CIMG_1.mov\u201D is no longer in the Compressed folder. It was moved, renamed or deleted.");
    // Without a path there is no name to quote, so the sentence speaks of the compressed file in
    // general.
    EXPECT_EQ((U{U::Missing{std::nullopt, true}}).explanation(),
              "The compressed file is no longer on disk, and its copy was deleted from the library.");
    EXPECT_EQ((U{U::Replaced{"/out/Compressed/IMG_1.mov"}}).explanation(),
              "\u201CIMG_1.mov\u201D was replaced by a later run of the same original, so this job\u2019s copy no "
              "longer exists.");
    EXPECT_EQ((U{U::NotCompleted{}}).explanation(), "This job has no compressed copy yet.");
}

TEST(JobResultCopy, LaterOutputsAndFilesOnDisk) {
    test::TempDir dir;
    std::string path = (dir / "a.mov").string();
    test::writeFile(path, "copy");
    EncodeJob first = fullJob();
    first.result.outputPath = path;
    // Two completed jobs that share one output path. The second gets its own id and finishes at 13
    // instead of 11, which makes it the owner of the file now on disk.
    EncodeJob second = first;
    second.id = makeUuid();
    second.run.finishedAt = at(13);

    // Looks at the other jobs in the list and returns the output paths of those that completed
    // later. The earlier job gets the shared path, and the later one gets nothing, not even its
    // own.
    EXPECT_EQ(first.laterOutputs({first, second}), std::set<std::string>{path});
    EXPECT_TRUE(second.laterOutputs({first, second}).empty());
    // The library has no copy in this test, so the answer depends on the real file and on the list
    // of jobs.
    auto none = [](const std::string&) { return false; };
    // The file is there, but its content comes from the second job, so the first may not present
    // it as its own.
    EXPECT_EQ(first.resultCopy({first, second}, none),
              (JobResultCopy{JobResultCopy::Unavailable{JobResultCopy::Unavailable::Replaced{path}}}));
    EXPECT_EQ(second.resultCopy({first, second}, none), (JobResultCopy{JobResultCopy::File{path}}));

    EncodeJob sameTime = second;
    sameTime.run.finishedAt = first.run.finishedAt;
    EXPECT_TRUE(first.laterOutputs({first, sameTime}).empty()) << "same finish time: neither is later";
    // A later run that failed does not count as having replaced the file.
    EncodeJob notDone = second;
    notDone.run.status = JobStatus::failed;
    EXPECT_TRUE(first.laterOutputs({first, notDone}).empty());

    EXPECT_TRUE(JobResultFiles::isRegularFile(path));
    EXPECT_FALSE(JobResultFiles::isRegularFile(dir.path().string()));
    EXPECT_FALSE(JobResultFiles::isRegularFile((dir / "gone").string()));
    fs::create_symlink(path, dir / "link.mov");
    EXPECT_FALSE(JobResultFiles::isRegularFile((dir / "link.mov").string())) << "a link is not the copy";
    EncodeJob linked = second;
    linked.result.outputPath = (dir / "link.mov").string();
    // With the library answering no and the path being a link, a job that points at an existing
    // copy through that link still has no file to show.
    EXPECT_FALSE(std::holds_alternative<JobResultCopy::File>(linked.resultCopy({linked}, none).value));
}

} // namespace
} // namespace shrinkwell
