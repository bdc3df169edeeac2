// Every comparison of a copy with its original, as a table over one clean pair of files' facts.
#include "video/transcode/CopyValidator.h"

#include "video/transcode/CopyChecks.h"

#include "DiscoveredTools.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Texts = std::vector<std::string>;

// Facts of a 10-second, 8-bit BT.709 full HD clip at 30 fps. The codec is the one thing a caller
// chooses, so two results differ in nothing else until a row changes them.
ProbeResult hd(std::string codec) {
    ProbeResult p;
    p.videoCodec = std::move(codec);
    p.width = 1920;
    p.height = 1080;
    p.pixelFormat = "yuv420p";
    p.colorTransfer = p.colorPrimaries = p.colorSpace = "bt709";
    p.frameRate = 30;
    p.duration = Seconds{10};
    return p;
}

// The two dates name one instant: 10:00 at +02:00 is 08:00 UTC, which is what the zoneless
// QuickTime date holds. Changing one of them without the other makes them disagree.
MediaMetadata tagged() {
    MediaMetadata m;
    m.keysCreationDate = "2023:05:01 10:00:00+02:00";
    m.quickTimeCreateDate = "2023:05:01 08:00:00";
    m.gpsCoordinates = "48.8584 N, 2.2945 E";
    m.make = "Apple";
    m.model = "iPhone 15 Pro";
    m.lensModel = "iPhone 15 Pro back camera 6.86mm f/1.78";
    m.focalLengthIn35mm = "24";
    return m;
}

// A validator and a set of facts that pass together. Each row starts from a new one and spoils
// just what it tests, so a message can be traced to that row's change.
struct Pair {
    CopyValidator validator;
    CopyValidator::CopyFacts facts;
    KeepsDolbyVision dolbyVision = KeepsDolbyVision::no;
    Pair() {
        // The duration row is measured against this tolerance: 10 s against 9.5 s differs by 0.5
        // s, well over 0.1 s.
        validator.config.maxDurationDifference = Seconds(0.1);
        facts.source = hd("h264");
        facts.copy = hd("hevc");
        // Both sides get the same tags, so clearing a field on the copy alone reads as a loss. A
        // row about an original that never had the field must clear it on both sides.
        facts.sourceMetadata = facts.copyMetadata = tagged();
        facts.sourceSize = 1000;
        facts.copySize = 500;
    }
};

// One row: a change to a clean pair and the full lists of messages it must cause. Leaving out the
// warnings still asserts something, namely that there are none.
struct Case {
    const char* name;
    std::function<void(Pair&)> change;
    Texts errors;
    Texts warnings = {};
};

// Builds its own pair, so no row sees another's changes. The Dolby Vision choice is read after the
// change has run, which lets a row set it along with the facts.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    Pair s;
    c.change(s);
    auto report = s.validator.compare(s.facts, s.dolbyVision);
    // Whole lists are compared, so an extra message, a missing one or a different order fails the
    // row.
    EXPECT_EQ(report.errors, c.errors);
    EXPECT_EQ(report.warnings, c.warnings);
}

// Guards the starting point of the tables: if the clean pair gave a message of its own, the rows
// built on it would fail for a reason unrelated to their change.
TEST(CopyValidation, CleanCopyPasses) {
    Pair s;
    auto report = s.validator.compare(s.facts, KeepsDolbyVision::no);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(report.sourceSize, 1000);
    EXPECT_EQ(report.destinationSize, 500);
    // Both durations are the same 10 s, so the difference is exactly zero and needs no tolerance.
    EXPECT_EQ(report.durationDifference, 0.0);
}

TEST(CopyValidation, PictureChecks) {
    // Gives original and copy the same size, so a row using it can fail only on a size limit and
    // not on a mismatch. The sizes are captured by value because the returned change outlives this
    // call.
    auto both = [](int w, int h) {
        return [=](Pair& s) {
            s.facts.source.width = s.facts.copy.width = w;
            s.facts.source.height = s.facts.copy.height = h;
        };
    };
    // The size limit and the expected size are judged separately, so one extra row or column gives
    // two messages. The limit does not depend on which side is longer: 1080x1920 passes like
    // 1920x1080. An empty codec name is reported as unknown.
    Case cases[] = {
        {"codec", [](Pair& s) { s.facts.copy.videoCodec = "h264"; }, {"output codec: h264"}},
        {"codec unknown", [](Pair& s) { s.facts.copy.videoCodec = ""; }, {"output codec: unknown"}},
        {"one row too many", [](Pair& s) { s.facts.copy.height = 1081; },
         {"output resolution 1920x1081 exceeds Full HD", "expected 1920x1080, got 1920x1081"}},
        {"one column too many", [](Pair& s) { s.facts.copy.width = 1921; },
         {"output resolution 1921x1080 exceeds Full HD", "expected 1920x1080, got 1921x1080"}},
        {"portrait full HD", both(1080, 1920), {}},
        {"4K under the 1080p format",
         [](Pair& s) {
             // The chosen format replaces Full HD as the limit named in the message. Original and
             // copy agree at 3840x2160 and still fail, because the expected size is the original
             // fitted into 1080p: both sides halved, 1920x1080.
             s.validator.config.output = OutputFormat{.resolution = OutputResolution::p1080};
             s.facts.source.width = s.facts.copy.width = 3840;
             s.facts.source.height = s.facts.copy.height = 2160;
         },
         {"output resolution 3840x2160 exceeds 1080p", "expected 1920x1080, got 3840x2160"}},
        {"Cinematic keeps 4K",
         [&](Pair& s) {
             // The same 4K pair passes once the video is kept as Cinematic, with no output format
             // set. The limit on size is lifted for this kind.
             s.validator.config.keeps = VideoKind::cinematic;
             both(3840, 2160)(s);
         },
         {}},
        {"kept resolution", [&](Pair& s) { s.validator.config.keepsResolution = true; both(3840, 2160)(s); }, {}},
        {"frame rate within 1 %",
         [](Pair& s) {
             // The limit has 1 % of slack: 30 x 1.01 = 30.3, so 30.29 passes here and 30.31 fails
             // in the next row. The fall from 60 fps is itself no error.
             s.validator.config.output = OutputFormat{.frameRate = FrameRateLimit::fps30};
             s.facts.source.frameRate = 60;
             s.facts.copy.frameRate = 30.29;
         },
         {}},
        {"frame rate above the limit",
         [](Pair& s) {
             // Just past the 30.3 boundary. The message prints both rates with three decimals.
             s.validator.config.output = OutputFormat{.frameRate = FrameRateLimit::fps30};
             s.facts.source.frameRate = 60;
             s.facts.copy.frameRate = 30.31;
         },
         {"frame rate 30.310 exceeds the selected 30.000"}},
        {"Slo-mo is not held to the frame-rate limit",
         [](Pair& s) {
             // 240 fps is far over the selected 30, yet passes because the kind is kept as Slo-mo.
             // Without that line this would be the failing row above.
             s.validator.config.output = OutputFormat{.frameRate = FrameRateLimit::fps30};
             s.validator.config.keeps = VideoKind::slomo;
             s.facts.source.frameRate = s.facts.copy.frameRate = 240;
         },
         {}},
        {"rotated copy compared with sides swapped",
         [](Pair& s) {
             // Stored as 1080x1920 but shown with a quarter turn, the copy appears as 1920x1080
             // and matches. Without the rotation the same numbers would be a mismatch.
             s.facts.copy.width = 1080;
             s.facts.copy.height = 1920;
             s.facts.copy.rotation = -90;
         },
         {}},
        {"smaller copy with another shape",
         [](Pair& s) {
             // 1920 / 1080 = 1.778 and 1280 / 704 = 1.818, so the shape is reported besides the
             // size. 720 rows would have kept the shape. The copy is under Full HD, so no limit
             // message joins them.
             s.facts.copy.width = 1280;
             s.facts.copy.height = 704;
         },
         {"expected 1920x1080, got 1280x704", "aspect ratio changed: 1.778 -> 1.818"}},
        {"HDR copy in 8 bits",
         [](Pair& s) {
             // Transfer and primaries match on both sides, leaving the copy's 8-bit pixel format
             // from the clean pair as the only trouble. For HDR that is a warning; the SDR row
             // that follows makes the loss of 10 bits an error.
             s.facts.source.colorTransfer = s.facts.copy.colorTransfer = "arib-std-b67";
             s.facts.source.colorPrimaries = s.facts.copy.colorPrimaries = "bt2020";
             s.facts.source.pixelFormat = "yuv420p10le";
         },
         {},
         {"HDR output has pixel format yuv420p"}},
        {"10-bit SDR became 8-bit", [](Pair& s) { s.facts.source.pixelFormat = "yuv420p10le"; },
         {"10-bit SDR became 8-bit: yuv420p10le -> yuv420p"}},
        {"colour", [](Pair& s) { s.facts.copy.colorPrimaries = "bt2020"; }, {"colour primaries changed: bt709 -> bt2020"}},
    };
    for (const auto& c : cases) check(c);
}

TEST(CopyValidation, DurationAndSize) {
    // An unknown duration gives a warning and not an error. The size limit is strict: a copy of
    // 1000 bytes equals the original and passes, and 1001 fails.
    Case cases[] = {
        {"duration", [](Pair& s) { s.facts.copy.duration = Seconds{9.5}; }, {"duration differs by 0.500 s"}},
        {"unknown duration", [](Pair& s) { s.facts.copy.duration.reset(); }, {}, {"could not compare duration"}},
        {"equal size", [](Pair& s) { s.facts.copySize = 1000; }, {}},
        {"one byte larger", [](Pair& s) { s.facts.copySize = 1001; }, {"result exceeds the original file size"}},
    };
    for (const auto& c : cases) check(c);
    Pair s;
    s.facts.copy.duration.reset();
    // An unknown duration leaves the difference empty. Reporting 0.0 instead would look the same
    // as a perfect match.
    EXPECT_FALSE(s.validator.compare(s.facts, KeepsDolbyVision::no).durationDifference.has_value());
}

TEST(CopyValidation, MetadataChecks) {
    // Leaves 08:00:00 in the QuickTime field on both sides, so the rows using it start from an
    // original without a Keys date.
    auto onlyQuickTimeDate = [](Pair& s) {
        s.facts.sourceMetadata.keysCreationDate.clear();
        s.facts.copyMetadata.keysCreationDate.clear();
    };
    // Dates are compared as instants and not as text: 08:00:01Z is one second from 10:00:00+02:00
    // and passes, while 11:00:00+02:00 is an hour later and fails.
    Case cases[] = {
        {"dates lost",
         [](Pair& s) {
             // Both date fields have to go for the date to count as lost. The result is a single
             // message, with no second one about a changed date.
             s.facts.copyMetadata.keysCreationDate.clear();
             s.facts.copyMetadata.quickTimeCreateDate.clear();
         },
         {"capture date lost"}},
        {"date within two seconds", [](Pair& s) { s.facts.copyMetadata.keysCreationDate = "2023:05:01 08:00:01Z"; }, {}},
        {"date changed", [](Pair& s) { s.facts.copyMetadata.keysCreationDate = "2023:05:01 11:00:00+02:00"; },
         {"date shown by the library changed: 2023:05:01 10:00:00+02:00 -> 2023:05:01 11:00:00+02:00"}},
        {"QuickTime date only, kept", onlyQuickTimeDate, {}},
        {"QuickTime date only, Keys date gained",
         [&](Pair& s) {
             // The gained Keys date names the same instant as the QuickTime date that was kept,
             // yet it is an error: its presence alone counts when the original had none.
             onlyQuickTimeDate(s);
             s.facts.copyMetadata.keysCreationDate = "2023:05:01 08:00:00";
         },
         {"result gained a Keys:CreationDate that the original did not have"}},
        {"library date written",
         [&](Pair& s) {
             onlyQuickTimeDate(s);
             // A library date in the configuration makes a Keys date expected, so the kind of gain
             // that failed in the row above now passes.
             s.validator.config.libraryCreationDate = fromUtc(2023, 5, 1, 8);
             s.facts.copyMetadata.keysCreationDate = "2023:05:01 08:00:00+00:00";
         },
         {}},
        {"library date missing",
         [&](Pair& s) {
             // With a library date set, the copy's lack of a Keys date is a failure even though
             // its QuickTime date is right. The message shows the library date as the expected one
             // and the QuickTime date as what was found.
             onlyQuickTimeDate(s);
             s.validator.config.libraryCreationDate = fromUtc(2023, 5, 1, 8);
         },
         {"date shown by the library changed: 2023:05:01 08:00:00+00:00 -> 2023:05:01 08:00:00"}},
        {"place lost", [](Pair& s) { s.facts.copyMetadata.gpsCoordinates.clear(); }, {"location lost"}},
        {"place as latitude and longitude",
         [](Pair& s) {
             // The same place split into two fields passes, so a copy need not hold it in the
             // combined form the original uses.
             s.facts.copyMetadata.gpsCoordinates.clear();
             s.facts.copyMetadata.gpsLatitude = "48.8584";
             s.facts.copyMetadata.gpsLongitude = "2.2945";
         },
         {}},
        {"camera lost",
         [](Pair& s) {
             // Make and model are reported separately, make first.
             s.facts.copyMetadata.make.clear();
             s.facts.copyMetadata.model.clear();
         },
         {"camera make lost", "camera model lost"}},
        {"lens lost", [](Pair& s) { s.facts.copyMetadata.lensModel.clear(); }, {}, {"lens information lost"}},
        {"lens lost with Dolby Vision",
         [](Pair& s) {
             // The same loss that is only a warning in the row above becomes an error when Dolby
             // Vision is kept.
             s.facts.copyMetadata.lensModel.clear();
             s.dolbyVision = KeepsDolbyVision::yes;
         },
         {"lens information lost"}},
        {"lens changed", [](Pair& s) { s.facts.copyMetadata.focalLengthIn35mm = "26"; }, {}},
        {"lens changed with Dolby Vision",
         [](Pair& s) {
             // Without Dolby Vision this change passes silently, as the row above shows. The
             // message joins lens model and focal length, so a change in either can be seen in it.
             s.facts.copyMetadata.focalLengthIn35mm = "26";
             s.dolbyVision = KeepsDolbyVision::yes;
         },
         {"lens information changed: iPhone 15 Pro back camera 6.86mm f/1.78 24 -> iPhone 15 Pro back camera 6.86mm f/1.78 26"}},
        {"Matroska date and title carried",
         [](Pair& s) {
             // Assigning whole structures drops the camera, lens and place of the clean pair from
             // both sides, so only date and title are left to compare. The copy's 10:00:00+02:00
             // is the original's 08:00:00Z.
             s.facts.sourceMetadata = {.matroskaDateTimeOriginal = "2023:05:01 08:00:00Z", .matroskaTitle = "Beach"};
             s.facts.copyMetadata = {.keysCreationDate = "2023:05:01 10:00:00+02:00", .quickTimeCreateDate = "2023:05:01 08:00:00",
                                     .keysTitle = "Beach"};
         },
         {}},
        {"Matroska date and title lost",
         [](Pair& s) {
             s.facts.sourceMetadata = {.matroskaDateTimeOriginal = "2023:05:01 08:00:00Z", .matroskaTitle = "Beach"};
             s.facts.copyMetadata = {};
         },
         {"capture date lost", "title lost"}},
        {"Matroska date only in the movie date, title changed",
         [](Pair& s) {
             // The movie date has the same clock reading as the Matroska date, but without a Keys
             // date it is still reported as changed.
             s.facts.sourceMetadata = {.matroskaDateTimeOriginal = "2023:05:01 08:00:00Z", .matroskaTitle = "Beach"};
             s.facts.copyMetadata = {.quickTimeCreateDate = "2023:05:01 08:00:00", .keysTitle = "Bench"};
         },
         {"date shown by the library changed: 2023:05:01 08:00:00Z -> 2023:05:01 08:00:00", "title changed: Beach -> Bench"}},
        {"marker found",
         [](Pair& s) {
             // The marker may stand anywhere in the description, with other text around it. The
             // next row leaves the description unset, which gives a warning and no error.
             s.validator.config.searchMarker = "#shrunk";
             s.facts.copyMetadata.descriptionTag = "holiday #shrunk v2";
         },
         {}},
        {"marker missing", [](Pair& s) { s.validator.config.searchMarker = "#shrunk"; }, {},
         {"search marker “#shrunk” missing from the description"}},
    };
    for (const auto& c : cases) check(c);
}

// A picture with no symmetry: red across, green down, a bright block in the top-left corner.
Bitmap scene(int width, int height) {
    Bitmap b{width, height, 3};
    b.pixels.resize(b.rowBytes() * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Assumes three bytes per pixel and rows without padding. In a 64-wide picture the
            // pixel at x = 1, y = 2 starts at byte (2 x 64 + 1) x 3 = 387.
            std::uint8_t* p = &b.pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            // Dividing by the width keeps the value within a byte: at width 64 the last column
            // gets 255 x 63 / 64 = 251.
            p[0] = std::uint8_t(255 * x / width);
            p[1] = std::uint8_t(255 * y / height);
            p[2] = x < width / 3 && y < height / 3 ? 255 : 0;
        }
    return b;
}

TEST(CopyValidation, FirstFrameShapeAndTurn) {
    // One grey everywhere, so a turned copy is identical to the original. With nothing to tell the
    // directions apart, no problem may be reported.
    Bitmap plain{48, 48, 3, 8, std::vector<std::uint8_t>(48 * 48 * 3, 128)};
    Bitmap noisy = scene(64, 48);
    // Flipping one bit moves a sample by exactly 4 and cannot wrap round. A step of 7 is no
    // multiple of 3, so all three channels are touched.
    for (std::size_t i = 0; i < noisy.pixels.size(); i += 7) noisy.pixels[i] = std::uint8_t(noisy.pixels[i] ^ 4);
    // An empty problem means the frames agree. The square rows keep their shape when turned, so
    // only the pixels can give them away. The last row is drawn upright at 48x64 and is caught by
    // shape: 48 / 64 = 0.750 against 64 / 48 = 1.333.
    struct Case {
        const char* name;
        Bitmap original, copy;
        std::optional<std::string> problem;
    } cases[] = {
        {"upright, a few levels off", scene(64, 48), noisy, std::nullopt},
        {"upright at another size", scene(64, 48), scene(32, 24), std::nullopt},
        {"a plain square turned", plain, oriented(plain, 6), std::nullopt},
        {"turned a quarter", scene(64, 48), oriented(scene(64, 48), 6), "first frame turned a quarter from the original's"},
        {"square, turned back a quarter", scene(48, 48), oriented(scene(48, 48), 8),
         "first frame turned a quarter from the original's"},
        {"upside down", scene(64, 48), oriented(scene(64, 48), 3), "first frame turned upside down from the original's"},
        {"sides swapped", scene(64, 48), scene(48, 64),
         "first frame shaped 0.750 where the original's is 1.333 (its sides swapped)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CopyChecks::firstFrameProblem(c.original, c.copy), c.problem);
    }
}

// The headers of a square copy turned in its pixels match the original's, and a copy turned by its
// display matrix keeps its coded size: what a player shows fails both, the original untouched.
TEST(CopyValidator, ACopyShownTurnedFails) {
    // Held outside the try block so the tools outlive it. Discovery throws when it fails, and the
    // test is then skipped with that reason.
    std::optional<Toolchain> tools;
    try {
        tools = Toolchain::discover();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    const auto hevc = std::vector<std::string>{"-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1",
                                               "-x265-params", "log-level=error"};
    // Takes the arguments by value and appends the encoder to them, since ffmpeg expects output
    // options after its inputs. Copies are made as HEVC, the codec the validator asks for, and
    // originals as H.264.
    auto make = [&](const std::string& name, std::vector<std::string> args, bool copy) {
        if (copy) args.insert(args.end(), hevc.begin(), hevc.end());
        else args.insert(args.end(), {"-c:v", "libx264"});
        return test::generatedMedia(name, args);
    };
    auto square = make("turn-square.mov", {"-f", "lavfi", "-i", "testsrc2=size=240x240:rate=30:duration=1"}, false);
    auto wide = make("turn-wide.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1"}, false);
    // A missing original skips the test, but a missing copy fails it further down.
    if (square.empty() || wide.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    // The first copy has its pixels transposed and stays 240x240. The second is encoded upright,
    // then remuxed without encoding so that only its display matrix carries the turn.
    struct Case {
        const char* name;
        std::filesystem::path original, copy;
    } cases[] = {
        {"square, pixels turned", square, make("turn-square-transposed.mov", {"-i", square.string(), "-vf", "transpose=1"}, true)},
        {"turned by the display matrix", wide,
         test::generatedMedia("turn-wide-matrix.mov", {"-i", make("turn-wide-hevc.mov", {"-i", wide.string()}, true).string(),
                                                       "-c", "copy", "-metadata:s:v:0", "rotate=90"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.copy.empty());
        // The bytes are read before validation and compared afterwards, which proves that checking
        // a copy does not write to its original.
        const std::string before = test::readFile(c.original);
        CopyValidator validator{*tools, {}};
        validator.config.maxDurationDifference = Seconds(0.1);
        const auto report = validator.validate(c.original, c.copy, std::nullopt, std::nullopt, nullptr, {});
        // Looks for one message among the errors, so other findings about these small clips do not
        // matter.
        EXPECT_NE(std::find(report.errors.begin(), report.errors.end(), "first frame turned a quarter from the original's"),
                  report.errors.end())
            << ::testing::PrintToString(report.errors);
        EXPECT_EQ(test::readFile(c.original), before);
    }
}

// The capture date is also read back as the photo library reads it: a copy whose date it reads
// differently fails, whatever ExifTool's comparison says.
TEST(CopyValidator, ACopyWhoseDateTheLibraryReadsDifferentlyFails) {
    const auto tools = test::discoveredTools();
    if (auto* missing = std::get_if<std::string>(&tools)) GTEST_SKIP() << *missing;
    // The clips differ only in their date. Without use_metadata_tags, ffmpeg's MOV writer would
    // not store this custom key.
    auto dated = [](const std::string& name, const std::string& date) {
        return test::generatedMedia(name, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=1", "-c:v",
                                           "libx264", "-movflags", "use_metadata_tags", "-metadata",
                                           "com.apple.quicktime.creationdate=" + date});
    };
    const auto original = dated("date-ten.mov", "2023-07-01T10:00:00+0200");
    const auto moved = dated("date-noon.mov", "2023-07-01T12:00:00+0200");
    if (original.empty() || moved.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    CopyValidator validator{std::get<Toolchain>(tools), {}};
    validator.config.maxDurationDifference = Seconds(0.1);
    const std::string changed = "the capture date the library reads changed: 2023:07:01 10:00:00+02:00 -> "
                                "2023:07:01 12:00:00+02:00";
    // The copy is H.264, which is an error of its own, so the date message is searched for and the
    // list is not compared as a whole.
    const auto errors = validator.validate(original, moved, std::nullopt, std::nullopt, {}, {}).errors;
    EXPECT_NE(std::find(errors.begin(), errors.end(), changed), errors.end()) << testing::PrintToString(errors);
}

TEST(CopyValidator, KindChecks) {
    std::optional<Toolchain> tools;
    try {
        tools = Toolchain::discover();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    // This clip has the playback tag and 60 frames; the plain one has no tag and 30. The pair
    // therefore differs in both respects that the kind checks look at.
    auto marked = test::generatedMedia("kind-slomo.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=60:duration=1",
                                                          "-c:v", "libx264", "-movflags", "use_metadata_tags", "-metadata",
                                                          "com.apple.quicktime.full-frame-rate-playback-intent=1"});
    auto plain = test::generatedMedia("kind-plain.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                         "-c:v", "libx264"});
    if (marked.empty() || plain.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    CopyValidator t{*tools, {}};
    // The rates are passed in separately from the clips, so 240 fps can be tested without encoding
    // such a video.
    ProbeResult fast, slow;
    fast.frameRate = 240;
    slow.frameRate = 237.6; // exactly 0.99 of the original passes

    // The clips hold 60 and 30 frames, yet only the tag is reported: Slo-mo does not compare frame
    // counts, as Cinematic does below.
    EXPECT_EQ(t.kindProblems(VideoKind::slomo, marked, plain, fast, slow, {}),
              std::vector<std::string>{"Slo-mo: full-frame-rate-playback-intent was not copied"});
    // Just under 240 x 0.99 = 237.6. The plain clip stands on both sides, so no tag is missing and
    // the rate is the only message.
    slow.frameRate = 237.5;
    EXPECT_EQ(t.kindProblems(VideoKind::slomo, plain, plain, fast, slow, {}),
              std::vector<std::string>{"Slo-mo: frame rate dropped from 240.00 to 237.50 fps"});
    fast.frameRate = 0; // unknown: not checked
    EXPECT_TRUE(t.kindProblems(VideoKind::slomo, plain, plain, fast, slow, {}).empty());

    // Cinematic also compares the structure and every frame's time.
    EXPECT_EQ(t.kindProblems(VideoKind::cinematic, marked, plain, fast, slow, {}),
              (std::vector<std::string>{"Cinematic: full-frame-rate-playback-intent was not copied",
                                        "Cinematic: the copy has 30 video frames instead of 60",
                                        "Cinematic: the original has no depth track",
                                        "Cinematic: the copy has 30 frames instead of 60"}));
    EXPECT_EQ(t.videoPacketTimes(plain, {}).size(), 30u);
    // A file that cannot be read throws. An empty list would pass for a video without frames.
    EXPECT_THROW(t.videoPacketTimes("/nonexistent.mov", {}), ToolError);
}

} // namespace
} // namespace shrinkwell
