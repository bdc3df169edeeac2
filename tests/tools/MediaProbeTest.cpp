#include "StandIns.h"
#include "runtime/Json.h"
#include "tools/FFmpeg.h"
#include "tools/MediaProbe.h"
#include "tools/Shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Input arguments alone, with no codec, so each test copies them and appends its own encoding.
// Size and rate come back as expected values in ReadsGeneratedClips (320, 240, 30): change them
// together.
const std::vector<std::string> testPicture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1"};

fs::path sdrClip() {
    auto args = testPicture;
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    return generatedMedia("probe-sdr.mp4", args);
}

// Turns only a ToolError from discovery into an empty result, which the callers take as a reason
// to skip. Another kind of exception still fails the test.
std::optional<MediaProbe> systemProbe() {
    try {
        return MediaProbe{Toolchain::discover()};
    } catch (const ToolError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(MediaProbe, ReadsGeneratedClips) {
    auto prober = systemProbe();
    if (!prober) GTEST_SKIP() << "ffmpeg, ffprobe and exiftool are needed.";
    auto sdr = sdrClip();
    // Ten-bit HEVC marked with the HLG transfer (arib-std-b67) and BT.2020 colours. The probe must
    // hand these names back unchanged and call the clip HDR, while the 8-bit H.264 clip above must
    // not be.
    auto hlgArgs = testPicture;
    hlgArgs.insert(hlgArgs.end(), {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                                   "-color_trc", "arib-std-b67", "-color_primaries", "bt2020", "-colorspace",
                                   "bt2020nc", "-tag:v", "hvc1"});
    auto hlg = generatedMedia("probe-hlg.mov", hlgArgs);
    // Made from the first clip by copying its streams, so the turn exists only as metadata and the
    // pictures stay 320 by 240. Without that clip there is no input to give ffmpeg, hence the
    // empty path, which leads to the skip below.
    auto rotated = sdr.empty() ? fs::path() :
        generatedMedia("probe-rotated.mp4", {"-i", sdr.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    auto audio = generatedMedia("probe-audio.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    if (sdr.empty() || hlg.empty() || rotated.empty() || audio.empty()) GTEST_SKIP() << "ffmpeg could not make the clips.";

    auto p = prober->probe(sdr, {});
    EXPECT_THAT(p.container, HasSubstr("mp4"));
    EXPECT_EQ(p.videoCodec, "h264");
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.pixelFormat, "yuv420p");
    // Exact, because 30 frames a second has an exact floating-point value. The duration below gets
    // a tolerance instead, since AAC sound comes in whole frames and need not end at exactly one
    // second.
    EXPECT_DOUBLE_EQ(p.frameRate, 30);
    ASSERT_TRUE(p.duration);
    EXPECT_NEAR(p.duration->count(), 1.0, 0.1);
    EXPECT_EQ(p.sizeBytes, static_cast<std::int64_t>(fs::file_size(sdr)));
    EXPECT_EQ(p.rotation, 0);
    EXPECT_FALSE(p.dolbyVisionProfile);
    EXPECT_FALSE(p.isHDR());
    // Only the numerator is fixed here: the denominator is chosen when the file is written.
    EXPECT_THAT(p.videoTimeBase, StartsWith("1/"));
    // ffprobe 5.1 does not print the ambient viewing environment.
    EXPECT_FALSE(p.ambientViewingEnvironment);

    p = prober->probe(hlg, {});
    EXPECT_EQ(p.videoCodec, "hevc");
    EXPECT_EQ(p.pixelFormat, "yuv420p10le");
    EXPECT_EQ(p.colorTransfer, "arib-std-b67");
    EXPECT_EQ(p.colorPrimaries, "bt2020");
    EXPECT_EQ(p.colorSpace, "bt2020nc");
    EXPECT_TRUE(p.isHDR());
    EXPECT_EQ(p.audioCodec, "");

    EXPECT_EQ(prober->probe(rotated, {}).rotation, 90);

    // A file without a picture is no error: text fields stay empty and numbers stay zero, just as
    // the silent HLG clip above has an empty audio codec.
    p = prober->probe(audio, {});
    EXPECT_EQ(p.audioCodec, "aac");
    EXPECT_EQ(p.videoCodec, "");
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.frameRate, 0);
    EXPECT_EQ(p.videoTimeBase, "");
}

// ffprobe reads a photo as a one-frame "video" and a song's cover as a video stream: neither is one.
TEST(MediaProbe, PhotosAndCoverPicturesHaveNoVideoStream) {
    auto prober = systemProbe();
    if (!prober) GTEST_SKIP() << "ffmpeg, ffprobe and exiftool are needed.";
    const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1"};
    auto jpeg = generatedMedia("probe-photo.jpg", picture);
    auto png = generatedMedia("probe-photo.png", picture);
    // Takes the sound from input 0 and the JPEG from input 1, copied as it is. The attached_pic
    // disposition is what marks that stream as a cover and not a movie.
    auto song = jpeg.empty() ? fs::path()
                             : generatedMedia("probe-song.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-i", jpeg.string(),
                                                                 "-map", "0", "-map", "1", "-c:v", "copy",
                                                                 "-disposition:v", "attached_pic"});
    // The counterexample: its codec is mjpeg, the same as a JPEG photo's, but it has 30 frames. A
    // rule that refused every mjpeg stream would pass the loop below and fail here.
    auto motionJpeg = generatedMedia("probe-mjpeg.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
                                                         "-c:v", "mjpeg"});
    if (jpeg.empty() || png.empty() || song.empty() || motionJpeg.empty()) GTEST_SKIP() << "ffmpeg could not make the files.";
    TempDir dir;
    fs::copy_file(jpeg, dir / "IMG_1064.mov"); // the name does not matter
    for (const fs::path& file : {jpeg, png, song, dir / "IMG_1064.mov"}) {
        auto p = prober->probe(file, {});
        EXPECT_EQ(p.videoCodec, "") << file;
        EXPECT_EQ(p.width, 0) << file;
    }
    // Leaving out the cover must not cost the song its audio stream.
    EXPECT_EQ(prober->probe(song, {}).audioCodec, "mp3");
    auto p = prober->probe(motionJpeg, {});
    EXPECT_EQ(p.videoCodec, "mjpeg") << "a movie of JPEG frames is a video";
    EXPECT_EQ(p.width, 320);
}

TEST(MediaProbe, OddFileNamesReachFfprobeWhole) {
    auto prober = systemProbe();
    auto sdr = sdrClip();
    if (!prober || sdr.empty()) GTEST_SKIP() << "ffmpeg, ffprobe and exiftool are needed.";
    TempDir dir;
    // Each name holds something that quoting, splitting or text conversion could spoil: a space,
    // quotes with a dollar sign, a line break, a byte that is not valid UTF-8, a dash in front.
    for (std::string name : {"two words.mp4", "quote \" ' $HOME.mp4", "line\nbreak.mp4", "bad \xFF name.mp4", "-v.mp4"}) {
        fs::copy_file(sdr, dir / name);
        EXPECT_EQ(prober->probe(dir / name, {}).videoCodec, "h264") << name;
    }
}

TEST(MediaProbe, BadFilesFailWithFfprobesMessage) {
    auto prober = systemProbe();
    auto sdr = sdrClip();
    if (!prober || sdr.empty()) GTEST_SKIP() << "ffmpeg, ffprobe and exiftool are needed.";
    TempDir dir;
    writeFile(dir / "empty.mov", "");
    writeFile(dir / "notes.mov", "not a movie\n");
    // ffmpeg puts an mp4's index after the media data unless told otherwise, so the first 4000
    // bytes look like an mp4 but lack what is needed to read the streams.
    writeFile(dir / "truncated.mp4", readFile(sdr).substr(0, 4000));
    struct Case {
        std::string name, message;
    };
    const Case cases[] = {
        {"missing.mov", "No such file or directory"},
        {"empty.mov", "Invalid data found when processing input"},
        {"notes.mov", "Invalid data found when processing input"},
        {"truncated.mp4", "Invalid data found when processing input"},
    };
    for (const auto& c : cases) {
        try {
            prober->probe(dir / c.name, {});
            // Reached only when probe did not throw. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.name << " was probed";
        } catch (const ToolError& e) {
            EXPECT_EQ(e.kind(), ToolError::Kind::failed);
            EXPECT_THAT(e.what(), StartsWith("ffprobe: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // A FIFO would hold ffprobe until a writer came.
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "fifo.mov", [&] {
        try {
            prober->probe(dir / "fifo.mov", {});
            ADD_FAILURE() << "the FIFO was probed";
        } catch (const Error& e) {
            // Compares the characters: EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(e.what(), "\u201cfifo.mov\u201d is not a regular file, so it cannot be compressed.");
        }
    }));
}

// ExifTool reads a device such as /dev/zero until it is killed: what is not a regular file is
// refused before either tool starts.
TEST(MediaProbe, NoToolStartsOnAFileThatIsNotRegular) {
    TempDir dir;
    const auto marker = dir / "started";
    Toolchain tools;
    tools.ffprobe = standIn(dir.path(), "ffprobe", "touch '" + marker.string() + "'; echo '{}'");
    tools.exiftool = standIn(dir.path(), "exiftool", "touch '" + marker.string() + "'; echo '[{}]'");
    const MediaProbe prober{tools};
    // The link itself is an ordinary entry in the folder, so the refusal has to come from what it
    // leads to.
    fs::create_symlink("/dev/zero", dir / "zero.mov");
    fs::create_directory(dir / "folder.mov");
    for (const auto* name : {"zero.mov", "folder.mov"}) {
        SCOPED_TRACE(name);
        // false asks for the probe (ffprobe), true for the metadata (ExifTool): each way in must
        // refuse the file by itself.
        for (bool metadata : {false, true}) {
            try {
                if (metadata) prober.metadata(dir / name, {});
                else prober.probe(dir / name, {});
                ADD_FAILURE() << "a tool was asked";
            } catch (const Error& e) {
                EXPECT_EQ(e.what(), MediaProbe::notRegularFile(dir / name));
            }
        }
    }
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "fifo.mov", [&] {
        EXPECT_THROW(prober.metadata(dir / "fifo.mov", {}), Error);
    }));
    // Checked last, so it covers every call above, the FIFO included.
    EXPECT_FALSE(fs::exists(marker));
}

// A link that leads nowhere is told in a sentence of ours, before any tool starts.
TEST(MediaProbe, ALinkThatLeadsNowhereIsToldInASentence) {
    TempDir dir;
    const auto marker = dir / "started";
    Toolchain tools;
    tools.ffprobe = standIn(dir.path(), "ffprobe", "touch '" + marker.string() + "'; echo '{}'");
    tools.exiftool = standIn(dir.path(), "exiftool", "touch '" + marker.string() + "'; echo '[{}]'");
    const MediaProbe prober{tools};
    fs::create_symlink(dir / "gone.mov", dir / "dangling.mov");
    // The two links point at each other, so following them never arrives at a file. This needs a
    // different sentence from a target that is merely absent.
    fs::create_symlink(dir / "loop-b.mov", dir / "loop-a.mov");
    fs::create_symlink(dir / "loop-a.mov", dir / "loop-b.mov");
    // The first message quotes the link's target with its full path, which lies in the temporary
    // folder and is known only at run time.
    const std::pair<const char*, std::string> cases[] = {
        {"dangling.mov", "\u201Cdangling.mov\u201D is a link to \u201C" + (dir / "gone.mov").string() +
                             "\u201D, which is not there, so it cannot be read. Reconnect the drive that holds it, or "
                             "remove the link."},
        {"loop-a.mov", "\u201Cloop-a.mov\u201D is a link that leads round in a circle, so it cannot be read. Remove "
                       "the link, or point it at the file itself."},
    };
    for (const auto& [name, told] : cases) {
        SCOPED_TRACE(name);
        for (bool metadata : {false, true}) {
            try {
                if (metadata) prober.metadata(dir / name, {});
                else prober.probe(dir / name, {});
                ADD_FAILURE() << "a tool was asked";
            } catch (const Error& e) {
                EXPECT_EQ(e.what(), told);
            }
        }
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST(FFmpeg, FilterListTellsWhetherLibvmafIsThere) {
    TempDir dir;
    // The quoted 'LIST' keeps the shell from expanding anything in the text. The legend lines at
    // the top resemble entries, and the exact set expected below shows that none of them may be
    // taken for a filter.
    auto withVmaf = standIn(dir.path(), "ffmpeg", R"(cat <<'LIST'
Filters:
  T.. = Timeline support
  A = Audio input/output
  | = Source or sink filter
 ... abench            A->A       Benchmark part of a filtergraph.
 ... libvmaf           VV->V      Calculate the VMAF between two video streams.
 TSC scale             V->V       Scale the input video size and/or convert the image format.
LIST)");
    Toolchain tools{withVmaf, withVmaf, withVmaf, std::nullopt};
    EXPECT_TRUE(FFmpeg::hasLibvmaf(tools, {}));
    EXPECT_EQ(FFmpeg::filters(withVmaf, {}), (std::set<std::string>{"abench", "libvmaf", "scale"}));

    tools.ffmpeg = standIn(dir.path() / "other", "ffmpeg", "exit 1");
    EXPECT_FALSE(FFmpeg::hasLibvmaf(tools, {}));

    if (auto real = Shell::locate("ffmpeg", {"/usr/bin"})) {
        EXPECT_EQ(FFmpeg::filters(*real, {}).count("scale"), 1u);
    }
}

TEST(MediaProbe, MetadataReadsTaggedClips) {
    auto prober = systemProbe();
    if (!prober) GTEST_SKIP() << "ffmpeg, ffprobe and exiftool are needed.";
    auto args = testPicture;
    args.insert(args.end(), {"-c:v", "libx264"});
    auto plain = generatedMedia("metadata-plain.mov", args);
    if (plain.empty()) GTEST_SKIP() << "ffmpeg could not make the clip.";
    TempDir dir;
    // Tags go on a copy, because the plain clip must stay without them for the check that it has
    // no GPS position.
    auto tagged = dir / "tagged clip.mov";
    fs::copy_file(plain, tagged);
    ASSERT_EQ(runCommand({"exiftool", "-q", "-q", "-overwrite_original", "-Keys:CreationDate=2024:03:05 14:07:09+02:00",
                          "-QuickTime:CreateDate=2024:03:05 12:07:09", "-Keys:GPSCoordinates=48.8584, 2.2945, 35",
                          "-Keys:Make=Acme", "-Keys:Model=Cam 1", "-Keys:Description=A walk", tagged.string()}),
              0);

    auto m = prober->metadata(tagged, {});
    EXPECT_EQ(m.keysCreationDate, "2024:03:05 14:07:09+02:00");
    // The same instant as the creation date, 14:07:09 at +02:00 being 12:07:09 in UTC. It was
    // written without a zone and is expected back with +00:00.
    EXPECT_EQ(m.quickTimeCreateDate, "2024:03:05 12:07:09+00:00");
    // 48.8584 degrees: 0.8584 × 60 = 51.504 minutes, and 0.504 × 60 = 30.24 seconds. Only the
    // start is compared, as longitude and altitude follow.
    EXPECT_THAT(m.gpsCoordinates, StartsWith("48 deg 51' 30.24\" N"));
    EXPECT_THAT(m.gpsLatitude, StartsWith("48 deg"));
    EXPECT_EQ(m.make, "Acme");
    EXPECT_EQ(m.model, "Cam 1");
    EXPECT_EQ(m.descriptionTag, "A walk");
    EXPECT_EQ(m.lensModel, "");
    EXPECT_TRUE(m.hasDate());
    EXPECT_TRUE(m.hasGPS());

    EXPECT_FALSE(prober->metadata(plain, {}).hasGPS());
    EXPECT_THROW(prober->metadata(dir / "missing.mov", {}), ToolError);
}

TEST(MediaProbe, MetadataTakesGroupedTagsExactlyAndOthersFromAnyGroup) {
    // The expected value is a whole MediaMetadata, so a field filled by mistake fails the case
    // just as a missing one does.
    struct Case {
        const char* report;
        MediaMetadata expected;
    };
    // What the first report must give: the date from ExifIFD and not the empty XMP one, the JSON
    // number 26 as the text "26", and the make from IFD0, though the tagged clip above had it
    // under Keys. The other reports, an empty array, an array with a second entry and a bare
    // object, must give empty metadata without throwing.
    MediaMetadata some;
    some.exifDateTimeOriginal = "2024:03:05 12:00:00";
    some.focalLengthIn35mm = "26";
    some.make = "Acme";
    MediaMetadata empty;
    const Case cases[] = {
        {R"([{"SourceFile":"a.mov","XMP:DateTimeOriginal":"","ExifIFD:DateTimeOriginal":"2024:03:05 12:00:00",
             "Keys:LensModel":"Wide","Keys:CameraFocalLength35mmEquivalent":26,"IFD0:Make":"Acme"}])",
         some},
        {R"([])", empty},
        {R"([{"Keys:Make":"Acme"}, 3])", empty},
        {R"({"Keys:Make":"Acme"})", empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(MediaProbe::metadataFromReport(*parseJson(c.report)), c.expected);
    }
    // A grouped tag needs exactly its group: a longer key with the same ending does not count.
    EXPECT_EQ(MediaProbe::metadataFromReport(*parseJson(R"([{"QuickTime:Keys:CreationDate":"x"}])")).keysCreationDate, "");
}
