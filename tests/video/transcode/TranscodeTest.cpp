// Whole transcodes of small generated clips with the real tools.
#include "video/transcode/Transcoder.h"

#include "DiscoveredTools.h"
#include "HevcConfiguration.h"
#include "TestSupport.h"
#include "tools/ExifDateTime.h"
#include "tools/MediaProbe.h"

#include "platform/mp4/TrackHeaders.h"
#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/NotPlaced.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ctime>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;

class Transcode : public ::testing::Test {
protected:
    void SetUp() override {
        auto found = test::discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) GTEST_SKIP() << *missing;
        tools = std::get<Toolchain>(found);
    }

    fs::path clip(const std::string& name, std::vector<std::string> args) {
        auto path = test::generatedMedia(name, args);
        if (path.empty()) ADD_FAILURE() << "ffmpeg could not make " << name;
        return path;
    }

    Transcoder transcoder() const {
        Transcoder t{tools, {}, nullptr};
        t.config.preset = "ultrafast";
        t.config.maxDurationDifference = Seconds(0.1);
        return t;
    }

    std::vector<std::string> stages;
    TranscodeProgressHandler record = [this](const TranscodeProgress& p) {
        if (stages.empty() || stages.back() != p.message) stages.push_back(p.message);
    };
    Toolchain tools;
    test::TempDir dir;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Zone-less capture dates are completed with the offset at that date, not at the time of the
// transcode: a July clip in Berlin is +02:00 even when processed in December.
class BerlinTime {
public:
    BerlinTime() {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    ~BerlinTime() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(Transcode, PhoneClipKeepsItsMetadataAndRotation) {
    auto source = clip("transcode-phone.mov",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                        "-movflags", "use_metadata_tags", "-metadata", "creation_time=2023-07-01T08:00:00Z",
                        "-metadata:s:a:0", "language=fra", "-metadata:s:v:0", "handler_name=Core Media Video",
                        "-metadata", "com.apple.quicktime.creationdate=2023-07-01T10:00:00",
                        "-metadata", "com.apple.quicktime.location.ISO6709=+48.8584+002.2945+035.000/",
                        "-metadata", "com.apple.quicktime.make=Apple", "-metadata", "com.apple.quicktime.model=iPhone 15 Pro",
                        "-metadata", "com.apple.quicktime.camera.lens_model=iPhone 15 Pro back camera 6.86mm f/1.78",
                        "-metadata", "com.apple.quicktime.camera.focal_length.35mm_equivalent=24"});
    if (source.empty()) return;
    // A phone held upright: stored sideways with a quarter turn in the track header.
    fs::copy_file(source, dir / "phone.mov");
    source = dir / "phone.mov";
    ASSERT_EQ(test::runCommand({"exiftool", "-overwrite_original", "-Rotation=90", source.string()}), 0);
    BerlinTime berlin;
    auto t = transcoder();
    t.config.sdrCRF = 40; // smaller than the original for sure
    t.config.searchMarker = "#pressbloom";
    auto output = dir / "out" / "Phone.mov";
    auto report = t.transcode(source, output, record, {});

    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    EXPECT_EQ(report.actualEncoder, Encoder::libx265);
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(test::partialFiles(dir / "out"), std::vector<fs::path>{}); // nor ExifTool's files beside one
    EXPECT_EQ(stages.front(), "Encoding");
    EXPECT_TRUE(contains(stages, "Copying metadata"));
    EXPECT_TRUE(contains(stages, "Validating"));

    MediaProbe probe{tools};
    auto copy = probe.probe(output, {});
    EXPECT_EQ(copy.videoCodec, "hevc");
    EXPECT_EQ(test::configurationUnits(output), (std::vector<int>{32, 33, 34})); // no encoder's option text
    // Without timed metadata to keep in step, the frames are turned upright.
    EXPECT_EQ(std::abs(probe.probe(source, {}).rotation), 90);
    EXPECT_EQ(copy.rotation, 0);
    EXPECT_EQ(copy.width, 240);
    EXPECT_EQ(copy.height, 320);
    EXPECT_EQ(copy.audioCodec, "aac");
    // The tracks keep their dates, language and handler names, which the encoder writes anew.
    auto original = TrackHeaders::read(source), copied = TrackHeaders::read(output);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied, original);
    EXPECT_EQ(copied[1].language, 1); // French, as QuickTime's older codes name it
    EXPECT_EQ(copied[0].nameText(), "Core Media Video");
    EXPECT_NE(copied[0].created, 0u);
    auto tags = probe.metadata(output, {});
    EXPECT_EQ(tags.keysCreationDate, "2023:07:01 10:00:00+02:00");
    EXPECT_FALSE(tags.gpsCoordinates.empty());
    EXPECT_EQ(tags.make, "Apple");
    EXPECT_EQ(tags.model, "iPhone 15 Pro");
    EXPECT_EQ(tags.lensModel, "iPhone 15 Pro back camera 6.86mm f/1.78");
    EXPECT_EQ(tags.focalLengthIn35mm, "24");
    EXPECT_NE(tags.descriptionTag.find("#pressbloom"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(output), fs::last_write_time(source));
}

// Makes `movie` (ftyp, wide, mdat, moov, as ffmpeg writes a QuickTime movie) a movie whose media
// box passes 2 GB, as a long phone clip's does: the wide box and the media box's header become one
// 64-bit header, so every sample stays where it was, and the box runs on over a hole that takes no
// disk space.
void growMediaPastTwoGigabytes(const fs::path& movie) {
    const std::string bytes = test::readFile(movie);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    std::size_t wide = 0;
    while (wide + 8 <= bytes.size() && bytes.compare(wide + 4, 4, "wide") != 0) wide += u32(wide);
    ASSERT_LE(wide + 16, bytes.size());
    ASSERT_EQ(bytes.compare(wide + 12, 4, "mdat"), 0);
    const std::uint64_t media = u32(wide + 8) - 8, hole = (std::uint64_t(1) << 31) + 4096, size = 16 + media + hole;
    std::string header(16, '\0');
    header[3] = 1;
    header.replace(4, 4, "mdat");
    for (int i = 0; i < 8; ++i) header[8 + i] = char(size >> (56 - 8 * i));
    std::ofstream out(movie, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(wide));
    out.write(header.data(), 16);
    out.write(bytes.data() + wide + 16, std::streamsize(media));
    out.seekp(std::streamoff(hole), std::ios::cur);
    out.write(bytes.data() + wide + 16 + media, std::streamsize(bytes.size() - wide - 16 - media));
    ASSERT_TRUE(out.good());
}

// A movie past 2 GB keeps its metadata like any other: ExifTool reads it whole.
TEST_F(Transcode, AMovieWhoseMediaPassesTwoGigabytesKeepsItsMetadata) {
    const auto made = clip("transcode-tagged.mov",
                           {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", "-movflags", "use_metadata_tags", "-metadata", "com.apple.quicktime.make=Apple",
                            "-metadata", "com.apple.quicktime.creationdate=2023-07-01T10:00:00+0200"});
    if (made.empty()) return;
    const fs::path source = dir / "long.mov";
    fs::copy_file(made, source);
    growMediaPastTwoGigabytes(source);
    ASSERT_GT(fs::file_size(source), std::uintmax_t(1) << 31);
    MediaProbe probe{tools};
    EXPECT_EQ(probe.metadata(source, {}).make, "Apple");

    auto t = transcoder();
    t.config.sdrCRF = 40;
    const auto output = dir / "Long.mov";
    const auto report = t.transcode(source, output, nullptr, {});
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    const auto tags = probe.metadata(output, {});
    EXPECT_EQ(tags.make, "Apple");
    EXPECT_EQ(tags.keysCreationDate, "2023:07:01 10:00:00+02:00");
    EXPECT_EQ(TrackHeaders::read(output), TrackHeaders::read(source));
}

TEST_F(Transcode, HLGFallsBackFromTheHardwareRouteAndStaysTenBit) {
    auto source = clip("transcode-hlg.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx265",
                                             "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                                             "-color_primaries", "bt2020", "-color_trc", "arib-std-b67", "-colorspace",
                                             "bt2020nc", "-tag:v", "hvc1"});
    if (source.empty()) return;
    auto t = transcoder();
    t.config.encoder = Encoder::hardware;
    t.config.hdrCRF = 35; // the original is already small
    auto output = dir / "HLG.mov";
    auto report = t.transcode(source, output, record, {});
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_EQ(report.warnings.front().rfind("Using libx265 instead of Hardware (VAAPI): ", 0), 0u) << report.warnings.front();
    EXPECT_EQ(stages.front(), report.warnings.front());
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(report.actualEncoder, Encoder::libx265);
    auto copy = MediaProbe{tools}.probe(output, {});
    EXPECT_EQ(copy.pixelFormat, "yuv420p10le");
    EXPECT_EQ(copy.colorTransfer, "arib-std-b67");
    EXPECT_EQ(test::configurationUnits(output), (std::vector<int>{32, 33, 34}));
    EXPECT_TRUE(copy.audioCodec.empty());
}

TEST_F(Transcode, FrameRateLimitDownscaleAndOpusAudio) {
    auto source = clip("transcode-opus.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=60:duration=1", "-f", "lavfi",
                                              "-i", "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                              "-c:a", "libopus", "-shortest"});
    if (source.empty()) return;
    auto t = transcoder();
    t.config.output = OutputFormat{.resolution = OutputResolution::custom, .frameRate = FrameRateLimit::fps30,
                                   .customShortSide = 120};
    t.config.maxDurationDifference = Seconds(0.2);
    auto output = dir / "Small.mov";
    auto report = t.transcode(source, output, record, {});
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{"opus audio cannot be kept in a QuickTime movie; it was converted to AAC"});
    auto copy = MediaProbe{tools}.probe(output, {});
    EXPECT_EQ(copy.width, 160);
    EXPECT_EQ(copy.height, 120);
    EXPECT_NEAR(copy.frameRate, 30, 0.01);
    EXPECT_EQ(copy.audioCodec, "aac");
}

TEST_F(Transcode, RejectedCopyIsKeptAsideAndOutputUntouched) {
    auto source = clip("transcode-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) return;
    auto t = transcoder();
    t.config.maxDurationDifference = Seconds(-1); // no copy can pass
    auto output = dir / "Plain.mov";
    test::writeFile(output, "earlier copy");
    auto report = t.transcode(source, output, record, {});
    ASSERT_FALSE(report.errors.empty());
    EXPECT_EQ(report.errors.front().rfind("duration differs by ", 0), 0u) << report.errors.front();
    EXPECT_EQ(test::readFile(output), "earlier copy");
    EXPECT_TRUE(fs::exists(dir / "Plain.FAILED.mov"));
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
}

TEST_F(Transcode, RefusalsAndFailuresLeaveNoPartialFile) {
    auto source = clip("transcode-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) return;
    auto output = dir / "Clip.mov";
    auto t = transcoder();
    t.config.resolutionFilter = ResolutionFilter::aboveFullHD;
    try {
        t.transcode(source, output, record, {});
        FAIL();
    } catch (const TranscodeError& e) {
        EXPECT_EQ(e.kind(), TranscodeError::Kind::alreadyFullHD);
    }

    // A stand-in encoder that starts writing, reports progress and then hangs, or fails, or cannot
    // write the movie's end for want of room and still exits 0 as ffmpeg does.
    auto encoder = dir / "ffmpeg";
    test::writeFile(encoder, "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\n"
                             "echo out_time_us=500000\nif [ -n \"$FAIL\" ]; then exit 1; fi\n"
                             "if [ -n \"$FULL\" ]; then echo \"Error writing trailer of $last: No space left on device\" >&2; "
                             "exit 0; fi\nexec sleep 30\n");
    fs::permissions(encoder, fs::perms::owner_all);
    t = transcoder();
    t.tools.ffmpeg = encoder;
    std::stop_source stop;
    auto cancelOnProgress = [&](const TranscodeProgress& p) {
        if (p.message == "Encoding 50%") stop.request_stop();
    };
    EXPECT_THROW(t.transcode(source, output, cancelOnProgress, stop.get_token()), CancelledError);
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});

    setenv("FAIL", "1", 1);
    try {
        t.transcode(source, output, record, {});
        ADD_FAILURE();
    } catch (const TranscodeError& e) {
        EXPECT_STREQ(e.what(), TranscodeError::ffmpegFailed(1, source).what()) << "the user's file is named";
    }
    unsetenv("FAIL");
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(output));

    setenv("FULL", "1", 1);
    try {
        t.transcode(source, output, record, {});
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC) << e.what();
    }
    unsetenv("FULL");
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
} // namespace shrinkwell

namespace shrinkwell {
namespace {

// Two runs making a same-named copy in one folder (two processes, say) write under partial names of
// their own: a second run made while the first checks its copy neither removes nor writes into the
// first one's file. The run that finishes last replaces the other's copy only when it may overwrite.
TEST_F(Transcode, TwoRunsOfOneCopyNameInOneFolderNeverShareAPartialFile) {
    auto source = clip("transcode-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) return;
    auto output = dir / "Clip.mov";
    auto t = transcoder();
    t.config.sdrCRF = 40; // smaller than the original for sure
    std::optional<ValidationReport> second;
    auto secondRunMeanwhile = [&](const TranscodeProgress& p) {
        if (p.message != "Copying metadata" || second) return;
        EXPECT_EQ(test::partialFiles(dir.path()).size(), 1u);
        second = t.transcode(source, output, nullptr, {});
    };
    const auto first = t.transcode(source, output, secondRunMeanwhile, {});
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->errors, std::vector<std::string>{});
    EXPECT_EQ(first.errors, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});

    // A job that may not overwrite keeps the other run's copy and fails with a sentence.
    t.placing = Transcoder::Placing::keepExisting;
    second.reset();
    fs::remove(output);
    try {
        t.transcode(source, output, secondRunMeanwhile, {});
        ADD_FAILURE() << "the copy made meanwhile was replaced";
    } catch (const NotPlaced& e) {
        EXPECT_EQ(e.error(), EEXIST) << e.what();
        EXPECT_EQ(e.name(), output);
    }
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->errors, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
}

TEST_F(Transcode, HDR10MasteringDataIsReadFromTheSource) {
    auto source = clip("transcode-pq.mov",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx265", "-pix_fmt",
                        "yuv420p10le", "-x265-params",
                        "log-level=error:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                        "L(10000000,50):max-cll=1000,400",
                        "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-tag:v", "hvc1"});
    if (source.empty()) return;
    auto hdr10 = HDR10Metadata::read(tools, source, {});
    EXPECT_EQ(hdr10.masterDisplay, "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)");
    EXPECT_EQ(hdr10.maxCLL, "1000,400");
    EXPECT_TRUE(HDR10Metadata::read(tools, dir / "missing.mov", {}).empty());
}

} // namespace
} // namespace shrinkwell

namespace shrinkwell {
namespace {

TEST_F(Transcode, MatroskaKeepsItsCaptureDateAndTitleAndValidationChecksThem) {
    auto source = clip("transcode-dated-crf8.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-crf", "8", "-pix_fmt", "yuv420p", "-metadata",
                                               "creation_time=2024-05-06T10:00:00Z", "-metadata", "title=Beach day"});
    if (source.empty()) return;
    BerlinTime berlin;
    auto report = transcoder().transcode(source, dir / "out.mov", record, {});
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    auto copied = MediaProbe{tools}.metadata(dir / "out.mov", {});
    EXPECT_EQ(copied.keysCreationDate, "2024:05:06 12:00:00+02:00");
    EXPECT_TRUE(ExifDateTime::matches(copied.quickTimeCreateDate, "2024:05:06 10:00:00Z", 2.0)) << copied.quickTimeCreateDate;
    EXPECT_EQ(copied.keysTitle, "Beach day");

    // A copy that lost them both is caught.
    CopyValidator::CopyFacts facts{.source = MediaProbe{tools}.probe(source, {}),
                                   .copy = MediaProbe{tools}.probe(dir / "out.mov", {}),
                                   .sourceMetadata = MediaProbe{tools}.metadata(source, {})};
    facts.sourceSize = 2;
    facts.copySize = 1;
    const auto errors = transcoder().validator().compare(facts, KeepsDolbyVision::no).errors;
    EXPECT_TRUE(contains(errors, "capture date lost"));
    EXPECT_TRUE(contains(errors, "title lost"));
}

// The copy's decode check runs while the metadata is written: a cancelled or failed metadata step
// stops it and leaves neither a partial copy nor an output.
// The box reader cannot read a Matroska original, so its tracks are counted from its streams: a
// copy that lost its subtitles is rejected and the output left untouched.
TEST_F(Transcode, AMatroskaOriginalsSubtitlesAreCountedKindByKind) {
    // One subtitle, "Hello" for most of the second, as a SubRip file.
    auto source = clip("transcode-subtitled.mkv",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "srt", "-i",
                        "data:text/plain;base64,MQowMDowMDowMCwwMDAgLS0+IDAwOjAwOjAwLDkwMApIZWxsbwoK", "-map", "0",
                        "-map", "1", "-c:v", "libx264", "-crf", "8", "-pix_fmt", "yuv420p", "-c:s", "srt"});
    if (source.empty()) return;
    auto t = transcoder();
    EXPECT_EQ(t.validator().streamTracks(source, {}),
              (std::vector<MovieTrack>{{.handlerType = "vide"}, {.handlerType = "subt"}}));
    auto report = t.transcode(source, dir / "out.mov", record, {});
    EXPECT_TRUE(contains(report.errors, "the subtitle track was lost"));
    EXPECT_FALSE(fs::exists(dir / "out.mov"));
    EXPECT_TRUE(fs::exists(dir / "out.FAILED.mov"));
}

TEST_F(Transcode, MetadataStepCancelledOrFailedBesideTheDecodeCheck) {
    auto source = clip("transcode-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) return;
    auto output = dir / "Clip.mov";
    std::stop_source stop;
    auto cancelOnMetadata = [&](const TranscodeProgress& p) {
        if (p.message == "Copying metadata") stop.request_stop();
    };
    EXPECT_THROW(transcoder().transcode(source, output, cancelOnMetadata, stop.get_token()), CancelledError);
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(output));

    // A copy damaged under the metadata step (while the check reads the encoder's file) fails it.
    const fs::path partial = Transcoder::partialPath(output);
    auto damageOnMetadata = [&](const TranscodeProgress& p) {
        if (p.message != "Copying metadata") return;
        test::writeFile(dir / "damaged.mov", "not a movie");
        fs::rename(dir / "damaged.mov", partial);
    };
    try {
        transcoder().transcode(source, output, damageOnMetadata, {}, partial);
        ADD_FAILURE();
    } catch (const TranscodeError& e) {
        EXPECT_EQ(e.kind(), TranscodeError::Kind::metadataFailed);
    }
    EXPECT_EQ(test::partialFiles(dir.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(Transcode, LibraryDateAndExifToolFailures) {
    auto source = clip("transcode-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) return;
    BerlinTime berlin;
    fs::copy_file(source, dir / "copy.mp4");
    auto t = transcoder().metadataCarrier();
    t.config.libraryCreationDate = fromUtc(2023, 7, 1, 8);
    t.config.searchMarker = "#pressbloom";
    t.copy(source, dir / "copy.mp4", {});
    const auto written = MediaProbe{tools}.metadata(dir / "copy.mp4", {});
    EXPECT_EQ(written.keysCreationDate, "2023:07:01 10:00:00+02:00");
    EXPECT_EQ(written.descriptionTag, "#pressbloom");

    // A stand-in ExifTool that answers the metadata read and fails every write without a word.
    auto exiftool = dir / "exiftool";
    test::writeFile(exiftool, "#!/bin/sh\ncase \"$*\" in *-json*) echo '[{}]'; exit 0;; esac\nexit 1\n");
    fs::permissions(exiftool, fs::perms::owner_all);
    t.tools.exiftool = exiftool;
    try {
        t.copy(source, dir / "copy.mp4", {});
        ADD_FAILURE();
    } catch (const TranscodeError& e) {
        EXPECT_STREQ(e.what(), "ExifTool did not copy metadata: unknown error");
    }
    EXPECT_FALSE(fs::exists(dir / "copy.mp4.exiftool-config"));

    // ExifTool's write failing on a disk without room for the rewritten copy (a sparse copy larger
    // than the free space stands for a full disk): the disk and the folder are named.
    const ShellResult writeFailed{1, "", "Warning: [minor] Tag 'Composite:GPSLatitude' not defined - x.mov\n"
                                        "Error: Error writing output file - x.partial.mov"};
    fs::create_directory(dir / "Compressed");
    test::writeFile(dir / "Compressed/x.partial.mov", "");
    EXPECT_EQ(MetadataCarrier::rewriteProblem(writeFailed, dir / "Compressed/x.partial.mov"),
              "ExifTool did not copy metadata: " + writeFailed.errorText())
        << "room for the copy: the tool's words stay";
    fs::resize_file(dir / "Compressed/x.partial.mov", fs::space(dir.path()).available + (std::uintmax_t(1) << 30));
    EXPECT_EQ(MetadataCarrier::rewriteProblem(writeFailed, dir / "Compressed/x.partial.mov"),
              "The disk of the folder \u201CCompressed\u201D is full, so the copy's metadata could not be written. Free some "
              "disk space and try again.");

    EXPECT_NO_THROW(t.keepMissingMovieDate("2023:07:01 08:00:00", dir / "copy.mp4", {})); // has a date: no run
    EXPECT_THROW(t.keepMissingMovieDate("0000:00:00 00:00:00", dir / "copy.mp4", {}), TranscodeError);
    MetadataCarrier::copyFileDates(dir / "missing.mov", dir / "copy.mp4"); // ignored
}

// ExifTool rewrites a copy by writing a new file beside it and renaming that over the copy. Dying in
// between, it leaves the new file: the failed run removes it, and had the program been killed at that
// moment, the next start would find it noted and take it.
TEST_F(Transcode, ExifToolDyingMidRewriteLeavesNothingBehind) {
    auto source = clip("transcode-plain.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v",
                                               "libx264", "-pix_fmt", "yuv420p"});
    if (source.empty()) return;
    const fs::path compressed = dir / "Compressed", partial = compressed / "Clip__Pressbloom.1A2B3C4D.partial.mov";
    const fs::path record = dir / "storage/made-paths.jsonl", atTheKill = dir / "record-at-the-kill";
    const fs::path leftover = MadePaths::rewriteTemporary(partial);
    fs::create_directories(compressed);
    fs::copy_file(source, partial);
    // A stand-in that answers the metadata read; on the write it keeps the record as it is then,
    // starts its new file and dies.
    const fs::path exiftool = dir / "exiftool";
    test::writeFile(exiftool, "#!/bin/sh\ncase \"$*\" in *-json*) echo '[{}]'; exit 0;; esac\n"
                              "for file; do :; done\ncp '" + record.string() + "' '" + atTheKill.string() + "'\n"
                              "echo half > \"${file}_exiftool_tmp\"\nkill -9 $$\n");
    fs::permissions(exiftool, fs::perms::owner_all);
    auto t = transcoder().metadataCarrier();
    t.tools.exiftool = exiftool;
    {
        const MadePaths::Use killedRun(std::make_shared<MadePaths>(record, std::vector<fs::path>{compressed}, "killed-run"));
        EXPECT_THROW(t.copy(source, partial, {}), TranscodeError);
    }
    EXPECT_FALSE(fs::exists(leftover)) << "the failed rewrite leaves nothing";

    // As a kill of the program at that moment left things: the new file, and the record as it was.
    test::writeFile(leftover, "half");
    fs::copy_file(atTheKill, record, fs::copy_options::overwrite_existing);
    MadePaths(record, {compressed}).sweep({.folders = {compressed}});
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(partial));
}

} // namespace
} // namespace shrinkwell
