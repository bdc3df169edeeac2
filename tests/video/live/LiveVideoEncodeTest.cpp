/*
 * Encodes short movies to HEVC through the Live Photo pipeline and reads the copies back to see
 * what survived: identifier, Keys list, sound, dates, colour tags, extra sample-entry boxes and,
 * for a real pair, timed metadata. Sources are generated with ffmpeg or taken from shared
 * fixtures, and tests skip when these or the tools are missing. The usual path is to make a
 * source, compress it into a temporary folder and inspect the file written there. SampleEntryPatch
 * is tested by itself and then used to give other sources boxes that the encode must keep or
 * refuse. Failure tests check that the destination is left alone.
 */
#include "HevcConfiguration.h"
#include "LiveFixtures.h"
#include "model/media/MediaKind.h"
#include "platform/media/HevcEncoder.h"
#include "platform/media/MovieReader.h"
#include "video/live/LivePairValidation.h"
#include "video/live/LivePhotoError.h"
#include "video/live/LivePhotoPipeline.h"
#include "video/live/LiveVideoEncode.h"
#include "video/live/SampleEntryPatch.h"
#include "tools/SystemMediaCheck.h"
#include "platform/mp4/MovieAssembler.h"
#include "platform/mp4/MovieStructure.h"
#include "platform/mp4/TrackHeaders.h"
#include "platform/media/FrameGrab.h"
#include "platform/media/TrackDemuxer.h"
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"
#include "platform/vmaf/VmafScorer.h"
#include "tools/MediaProbe.h"
#include "video/transcode/CopyChecks.h"
#include "video/transcode/HardwareExport.h"

#include <array>
#include <tuple>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using namespace test;
using LivePhotoPipeline::Verdict;
using media::MetadataItems;

// The bare form is what ffmpeg's options and the movie reader's metadata use; MovieStructure lists
// the same item with "mdta/" in front.
const std::string key = "com.apple.quicktime.content.identifier";

TEST(LiveVideoMetadata, SetsTheIdentifierInPlaceOrAtTheEnd) {
    // The identifier stands between two other items so that removing it and appending a new one
    // would change the order and fail. Without a new identifier the list must come back unchanged,
    // old value included.
    const MetadataItems withID{{"com.apple.quicktime.make", "Apple"}, {key, "OLD"}, {"com.apple.quicktime.model", "X"}};
    const MetadataItems withoutID{{"com.apple.quicktime.make", "Apple"}};
    EXPECT_EQ(LivePhotoPipeline::withContentIdentifier(withID, "NEW"),
              (MetadataItems{{"com.apple.quicktime.make", "Apple"}, {key, "NEW"}, {"com.apple.quicktime.model", "X"}}));
    EXPECT_EQ(LivePhotoPipeline::withContentIdentifier(withoutID, "NEW"),
              (MetadataItems{{"com.apple.quicktime.make", "Apple"}, {key, "NEW"}}));
    EXPECT_EQ(LivePhotoPipeline::withContentIdentifier(withID, std::nullopt), withID);
}

// The levels sit where the calibration put them, and the scale never turns back: a higher Live
// quality never gives a coarser encode.
TEST(LiveVideoQuality, TheLevelsLandOnTheirCalibratedCrfAndTheScaleRises) {
    // A lower CRF is a finer encode, so High has the smallest number. The tolerance covers
    // rounding alone, as the quality goes through two conversions on its way to a CRF.
    EXPECT_NEAR(media::x265CRF(LivePhotoPipeline::encoderQuality(liveVideoQuality(PhotoQuality::high))), 24, 1e-9);
    EXPECT_NEAR(media::x265CRF(LivePhotoPipeline::encoderQuality(liveVideoQuality(PhotoQuality::balanced))), 26, 1e-9);
    EXPECT_NEAR(media::x265CRF(LivePhotoPipeline::encoderQuality(liveVideoQuality(PhotoQuality::smaller))), 28, 1e-9);
    EXPECT_DOUBLE_EQ(LivePhotoPipeline::encoderQuality(0), 0);
    EXPECT_DOUBLE_EQ(LivePhotoPipeline::encoderQuality(1), 1);
    // NaN compares false with everything and could slip through a range check; it has to land on
    // the lowest quality.
    EXPECT_DOUBLE_EQ(LivePhotoPipeline::encoderQuality(std::nan("")), 0);
    // Starts below the scale so that the first step, where the quality is exactly 0, passes the
    // strict comparison too. Two equal neighbours among the 101 steps would fail.
    double previous = -1;
    for (int i = 0; i <= 100; ++i) {
        const double q = LivePhotoPipeline::encoderQuality(i / 100.0);
        EXPECT_GT(q, previous) << i;
        previous = q;
    }
}

// A one-second H.264 clip with PCM sound, a capture date and a pairing identifier, as a camera
// would write it minus the timed metadata (which needs the movie assembler). ffmpeg puts its Keys
// list under moov/udta/meta.
fs::path cameraClip() {
    // The use_metadata_tags flag makes ffmpeg's MOV writer store the given metadata under their
    // full key names; otherwise the pairing identifier would not reach the file. Callers treat an
    // empty path as a clip that could not be made.
    return generatedMedia("live-h264-pcm-dated.mov",
                          {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
                           "-movflags", "use_metadata_tags", "-metadata", key + "=OLD-ID", "-metadata",
                           "com.apple.quicktime.make=Apple", "-metadata", "creation_time=2024-05-06T10:00:00Z"});
}

// A movie's Keys items (identifier to text) at moov/meta and at moov/udta/meta.
struct KeysPlaces {
    std::map<std::string, std::string> movieLevel, userData;
};
// Looks at both places separately, because a reader that merges them could not tell where an item
// was stored. If an identifier occurs twice in one list, the later value is kept.
KeysPlaces keysPlaces(const fs::path& movie) {
    auto moov = MovieStructure::movieBox(movie);
    // Stepping back 8 bytes from the payload takes in the box's size and type fields. The payload
    // lies inside the buffer held by moov, so moov has to stay alive while this runs; the values
    // are copied out into strings.
    auto items = [](std::optional<MovieStructure::Box> meta) {
        std::map<std::string, std::string> found;
        if (!meta) return found;
        // A buffer of that box alone reads as a movie box holding it at the movie level.
        ByteView whole(meta->payload.data() - 8, meta->payload.size() + 8);
        for (const auto& item : MovieStructure::metadataItems(whole))
            found[item.identifier] = std::string(item.value.begin(), item.value.end());
        return found;
    };
    auto udta = MovieStructure::firstChild(moov.payload, "udta");
    return {items(MovieStructure::firstChild(moov.payload, "meta")),
            items(udta ? MovieStructure::firstChild(udta->payload, "meta") : std::nullopt)};
}

// An expected error with an empty detail is matched by kind alone, so failed("") accepts a failure
// with whatever text. With a detail the whole error must be equal.
void expectLivePhotoError(const std::function<void()>& run, const LivePhotoError& expected) {
    try {
        run();
        ADD_FAILURE() << "expected “" << expected.what() << "”";
    } catch (const LivePhotoError& e) {
        EXPECT_EQ(e.kind(), expected.kind()) << e.what();
        if (!expected.detail().empty()) {
            EXPECT_EQ(e, expected);
        }
    }
}

TEST(LiveVideoEncode, WritesAnHevcCopyWithTheIdentifierTheSoundAndTheMetadata) {
    SKIP_WITHOUT_TOOLS();
    fs::path source = cameraClip();
    if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    TempDir dir;
    // The first run replaces the identifier. The second passes none, which means "keep the
    // source's", so OLD-ID must still be there.
    for (std::optional<std::string> identifier : {std::optional<std::string>("NEW-ID"), std::optional<std::string>()}) {
        SCOPED_TRACE(identifier.value_or("no identifier"));
        fs::path to = dir / "copy.mov";
        // An existing file at the destination has to be replaced, not appended to or refused.
        writeFile(to, "an older copy");
        auto result = LivePhotoPipeline::compressVideo(*liveTools(), source, to, 0.5, identifier, {});

        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfVideo(to), identifier.value_or("OLD-ID"));
        auto format = LiveVideoFormat::read(to);
        ASSERT_TRUE(format);
        // With "hvc1" the parameter sets are kept in the sample entry, the form Apple's players
        // expect for HEVC in a movie.
        EXPECT_EQ(format->sampleEntryType, "hvc1");
        EXPECT_EQ(std::pair(format->width, format->height), std::pair(320, 240));
        auto reader = media::MovieReader::open(to);
        auto sound = std::find_if(reader.tracks().begin(), reader.tracks().end(),
                                  [](const auto& t) { return t.type == AVMEDIA_TYPE_AUDIO; });
        ASSERT_NE(sound, reader.tracks().end());
        EXPECT_EQ(sound->parameters->codec_id, AV_CODEC_ID_PCM_S16LE); // copied, not re-encoded
        auto items = reader.metadata();
        EXPECT_NE(std::find(items.begin(), items.end(), std::pair<std::string, std::string>("com.apple.quicktime.make", "Apple")),
                  items.end());
        EXPECT_EQ(result.sourceBytes, std::int64_t(fs::file_size(source)));
        EXPECT_EQ(result.outputBytes, std::int64_t(fs::file_size(to)));
        // The clip lasts 1 second at 30 frames per second, so 0.05 allows for about one and a half
        // frames.
        EXPECT_NEAR(result.duration.count(), 1.0, 0.05);
    }
}

// The Keys list stays where the original had it: at moov/meta as phones write it (where the
// pairing identifier is read), or under moov/udta/meta. It holds the original's items and no
// item of the movie writer's own (its creation_time and encoder), on the software encoder too.
TEST(LiveVideoEncode, KeepsTheKeysListWhereTheOriginalHadItWithOnlyItsItems) {
    SKIP_WITHOUT_TOOLS();
    fs::path written = cameraClip();
    if (written.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    TempDir dir;
    const fs::path phone = dir / "phone.mov";
    // The Keys list is moved inside the file itself, so this works on a copy; the generated clip
    // must keep its own layout for the second case.
    fs::copy_file(written, phone);
    MovieAssembler::moveKeysToMovieLevel(phone);
    // Proves that the two sources differ in layout before they are used. If both had the list in
    // the same place, one of the cases below would test nothing new.
    ASSERT_FALSE(keysPlaces(phone).movieLevel.empty());
    ASSERT_FALSE(keysPlaces(written).userData.empty());

    const std::map<std::string, std::string> expected{{"mdta/" + key, "NEW-ID"}, {"mdta/com.apple.quicktime.make", "Apple"}};
    const std::map<std::string, std::string> none;
    struct Case {
        fs::path source;
        bool atMovieLevel;
    } cases[] = {{phone, true}, {written, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string());
        const fs::path copy = dir / "copy.mov";
        LivePhotoPipeline::compressVideo(*liveTools(), c.source, copy, 0.5, "NEW-ID", {});
        auto keys = keysPlaces(copy);
        // Whole maps are compared, so an extra item fails as surely as a lost one, and the place
        // that the source did not use must stay empty.
        EXPECT_EQ(keys.movieLevel, c.atMovieLevel ? expected : none);
        EXPECT_EQ(keys.userData, c.atMovieLevel ? none : expected);
        EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfVideo(copy), "NEW-ID");
        auto items = media::MovieReader::open(copy).metadata(); // the movie header keeps the date
        EXPECT_NE(std::find(items.begin(), items.end(),
                            std::pair<std::string, std::string>("creation_time", "2024-05-06T10:00:00.000000Z")),
                  items.end());
    }
}

// An 8-byte ambient viewing environment: illuminance, then the light's x and y.
const std::vector<std::uint8_t> ambient{0x00, 0x01, 0x38, 0x80, 0x3D, 0x13, 0x40, 0x42};

fs::path hevcClip() {
    return generatedMedia("live-hevc.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=0.5", "-c:v",
                                            "libx265", "-tag:v", "hvc1", "-x265-params", "log-level=none"});
}

// A clean aperture of 316×236 at the centre (width, height and offsets as fractions).
std::vector<std::uint8_t> cleanAperture() {
    // Four fractions, each a numerator and a denominator: 316/1, 236/1, 0/1 and 0/1. As 32-bit
    // numbers they fill 32 bytes.
    std::string p = boxes::table32({316, 1, 236, 1, 0, 1, 0, 1});
    return {p.begin(), p.end()};
}

TEST(LiveSampleEntryPatch, AddsBoxesWithoutMovingAnySample) {
    SKIP_WITHOUT_TOOLS();
    fs::path atEnd = hevcClip();
    // With faststart the movie box comes before the media data, so making it larger would push the
    // samples away from their recorded offsets. In the other clip the movie box is at the end and
    // can grow without touching them.
    fs::path atFront = generatedMedia("live-hevc-faststart.mov", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=0.5",
                                                                  "-c:v", "libx265", "-tag:v", "hvc1", "-x265-params",
                                                                  "log-level=none", "-movflags", "+faststart"});
    if (atEnd.empty() || atFront.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    for (const fs::path& clip : {atEnd, atFront}) {
        SCOPED_TRACE(clip.filename().string());
        TempDir dir;
        // The patch edits the file it is given, and the untouched clip is still needed for the
        // size comparison.
        fs::copy_file(clip, dir / "clip.mov");
        SampleEntryPatch::addToVideoEntry(dir / "clip.mov", {{"amve", ambient}, {"clap", cleanAperture()}});
        auto format = LiveVideoFormat::read(dir / "clip.mov");
        ASSERT_TRUE(format);
        EXPECT_EQ(format->ambientViewing, ambient);
        EXPECT_EQ(format->cleanAperture, cleanAperture());
        EXPECT_EQ((std::pair(format->width, format->height)), std::pair(320, 240));
        EXPECT_EQ(SystemMediaCheck::problems(dir / "clip.mov", false, {}), std::vector<std::string>{});
        // A box adds an 8-byte header to its payload: 8 + 8 = 16 for the ambient data and 8 + 32 =
        // 40 for the aperture. The total is checked for the clip with the movie box at its end.
        if (clip == atEnd) { // grown in place
            EXPECT_EQ(fs::file_size(dir / "clip.mov"), fs::file_size(clip) + 16 + 40);
        }
    }
    TempDir dir;
    writeFile(dir / "sound.mov", readFile(generatedMedia("live-sound-only.mov", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_s16le"})));
    // A movie without a video entry has nowhere to put the box, which must be an error and not a
    // silent success.
    EXPECT_THROW(SampleEntryPatch::addToVideoEntry(dir / "sound.mov", {{"amve", ambient}}), Error);
}

TEST(LiveVideoEncode, KeepsTheAmbientViewingEnvironmentAndCleanAperture) {
    SKIP_WITHOUT_TOOLS();
    fs::path clip = hevcClip();
    if (clip.empty()) GTEST_SKIP() << "ffmpeg could not make the test clip";
    TempDir dir;
    fs::copy_file(clip, dir / "source.mov");
    // x265 is not asked for these boxes, so they are added to the source afterwards. The encode
    // makes a new sample entry and must carry both over.
    SampleEntryPatch::addToVideoEntry(dir / "source.mov", {{"amve", ambient}, {"clap", cleanAperture()}});
    LivePhotoPipeline::compressVideo(*liveTools(), dir / "source.mov", dir / "copy.mov", 0.3, std::nullopt, {});
    auto format = LiveVideoFormat::read(dir / "copy.mov");
    ASSERT_TRUE(format);
    EXPECT_EQ(format->ambientViewing, ambient);
    EXPECT_EQ(format->cleanAperture, cleanAperture());
    EXPECT_EQ(SystemMediaCheck::problems(dir / "copy.mov", false, {}), std::vector<std::string>{});
}

TEST(LiveVideoEncode, RefusesWhatItCannotCopyAndLeavesTheDestinationAlone) {
    SKIP_WITHOUT_TOOLS();
    fs::path clip = cameraClip();
    fs::path soundOnly = generatedMedia("live-sound-only.mov", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_s16le"});
    fs::path hevc = hevcClip();
    if (clip.empty() || soundOnly.empty() || hevc.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
    TempDir dir;
    // The same HEVC movie, declared as Dolby Vision.
    std::string bytes = readFile(hevc);
    // The search starts at the sample description, because the same four letters may stand
    // elsewhere in the file. If "stsd" is not found, the search starts at npos and gives npos,
    // which the assertion catches. The new type is also four bytes long, so no box size or offset
    // changes.
    auto entry = bytes.find("hvc1", bytes.find("stsd"));
    ASSERT_NE(entry, std::string::npos);
    writeFile(dir / "dolby.mov", std::string(bytes).replace(entry, 4, "dvh1"));
    // As phones write it: an 'hvc1' entry with a Dolby Vision configuration (profile 8.4).
    fs::copy_file(hevc, dir / "phone-dolby.mov");
    const std::vector<std::uint8_t> dvvC{1, 0, 0x10, 0x15, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The entry type stays "hvc1" here, so Dolby Vision has to be recognised by the configuration
    // box; a check of the entry type alone would let this source through.
    SampleEntryPatch::addToVideoEntry(dir / "phone-dolby.mov", {{"dvvC", dvvC}});
    std::string camera = readFile(clip);
    // This clip's movie box is written after the media data, so the first half has samples but
    // nothing that describes them.
    writeFile(dir / "truncated.mov", camera.substr(0, camera.size() / 2));
    writeFile(dir / "notes.mov", "no movie here");

    struct Case {
        fs::path source;
        LivePhotoError expected;
    } cases[] = {
        {soundOnly, LivePhotoError::noVideoTrack()},
        {dir / "dolby.mov", LivePhotoError::dolbyVision()},
        {dir / "phone-dolby.mov", LivePhotoError::dolbyVision()},
        {dir / "truncated.mov", LivePhotoError::failed("")},
        {dir / "notes.mov", LivePhotoError::failed("")},
        {dir / "missing.mov", LivePhotoError::failed("")},
    };
    fs::copy_file(clip, dir / "camera.mov");
    // Source and destination are one path. The refusal must come before the file is opened for
    // writing, or the original would already be lost; the bytes are compared right after.
    expectLivePhotoError([&] { LivePhotoPipeline::compressVideo(*liveTools(), dir / "camera.mov", dir / "camera.mov", 0.5, "ID", {}); },
                         LivePhotoError::failed("the copy cannot be written over the original video"));
    EXPECT_EQ(readFile(dir / "camera.mov"), camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string());
        // Written anew for each row, so that one row's damage cannot hide or cause another's.
        writeFile(dir / "copy.mov", "the copy already there");
        expectLivePhotoError([&] { LivePhotoPipeline::compressVideo(*liveTools(), c.source, dir / "copy.mov", 0.5, "ID", {}); },
                             c.expected);
        EXPECT_EQ(readFile(dir / "copy.mov"), "the copy already there");
    }
}

// A still of colour bars whose samples were made with `matrix` in `range` and tagged so; the
// primaries and transfer are tags only.
struct ColourCase {
    // Becomes part of the generated file's name, so each case needs its own.
    const char* name;
    // These go to ffmpeg as they stand and must be names that it knows. In range, "pc" is full
    // range and "tv" is video range.
    std::string codec, range, primaries, transfer, matrix;
};

fs::path colourBars(const ColourCase& c) {
    const bool hevc = c.codec == "libx265";
    // The scale filter does the real conversion, while the later colour options just write tags.
    // smpte170m and bt470bg share the BT.601 coefficients, so both are made with "bt601"; tags and
    // samples then agree, which the colour comparison depends on.
    std::vector<std::string> args{"-f", "lavfi", "-i", "smptebars=size=320x240:rate=30:duration=0.2", "-vf",
                                  "scale=out_color_matrix=" + std::string(c.matrix == "bt709" ? "bt709" : "bt601") +
                                      ":out_range=" + (c.range == "pc" ? "full" : "limited"),
                                  "-pix_fmt", "yuv420p", "-c:v", c.codec, "-color_range", c.range, "-color_primaries",
                                  c.primaries, "-color_trc", c.transfer, "-colorspace", c.matrix};
    if (hevc) args.insert(args.end(), {"-x265-params", "log-level=error", "-tag:v", "hvc1"});
    return generatedMedia(std::string("live-bars-") + c.name + ".mov", args);
}

// The first video track's tags, range included.
std::tuple<AVColorPrimaries, AVColorTransferCharacteristic, AVColorSpace, AVColorRange> colourTags(const fs::path& movie) {
    const auto reader = media::MovieReader::open(movie);
    for (const auto& t : reader.tracks())
        if (t.type == AVMEDIA_TYPE_VIDEO) {
            const AVCodecParameters& p = *t.parameters;
            return {p.color_primaries, p.color_trc, p.color_space, p.color_range};
        }
    // Without a video track the result is all zeros, which matches none of the tags expected in
    // these tests.
    return {};
}

// The first frame's colours at the middle of each of the seven upper bars, decoded as tagged.
std::vector<std::array<int, 3>> barColours(const fs::path& movie) {
    auto shown = media::FrameGrab::at(movie, Seconds(0), 0, Seconds(0), {});
    // An empty list stands for a frame that could not be read as 8-bit colour; the callers' checks
    // on the count turn it into a failure.
    if (!shown || shown->channels < 3 || shown->bitsPerComponent != 8) return {};
    std::vector<std::array<int, 3>> colours;
    for (int bar = 0; bar < 7; ++bar) {
        // The middle of bar n is (2n + 1)/14 of the width: at 320 pixels bar 0 is read at 22, bar
        // 1 at 68 and bar 6 at 297, well away from the blurred edges. The tall bars fill the upper
        // two thirds of the picture, so a third of the height is their middle.
        const std::size_t x = std::size_t((2 * bar + 1) * shown->width / 14), y = std::size_t(shown->height / 3);
        const std::uint8_t* p = &shown->pixels[y * shown->rowBytes() + x * std::size_t(shown->channels)];
        colours.push_back({p[0], p[1], p[2]});
    }
    return colours;
}

// Whichever in-process route writes it, a copy is in video range and keeps the source's primaries,
// transfer and matrix: full-range samples are squeezed into video range, so a player decoding the
// copy as tagged sees the source's colours.
TEST(LiveVideoEncode, CopiesOnEveryInProcessRouteAreInVideoRangeWithTheSourcesColourTags) {
    SKIP_WITHOUT_TOOLS();
    const ColourCase cases[] = {
        {"iphone-full-601", "libx264", "pc", "bt709", "bt709", "smpte170m"},
        {"limited-601", "libx264", "tv", "smpte170m", "smpte170m", "smpte170m"},
        {"full-709", "libx264", "pc", "bt709", "bt709", "bt709"},
        {"limited-709", "libx265", "tv", "bt709", "bt709", "bt709"},
        {"samsung-motion-full-470bg", "libx265", "pc", "bt470bg", "smpte170m", "bt470bg"},
        {"limited-470bg", "libx265", "tv", "bt470bg", "smpte170m", "bt470bg"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = colourBars(c);
        if (source.empty()) GTEST_SKIP() << "ffmpeg could not make the test clips";
        const ProbeResult probe = MediaProbe{*liveTools()}.probe(source, {});
        // If ffmpeg had not written the tag, the comparison with the copies would prove nothing
        // about it.
        ASSERT_EQ(std::get<2>(colourTags(source)), av_color_space_from_name(c.matrix.c_str()));
        const auto colours = barColours(source);
        ASSERT_EQ(colours.size(), 7u);

        const fs::path live = dir / "live.mov", video = dir / "video.mov";
        // The same source goes through both routes, the Live Photo encode and the ordinary export,
        // at its own size so that the bars stay in place.
        LivePhotoPipeline::compressVideo(*liveTools(), source, live, liveVideoQuality(PhotoQuality::balanced),
                                         std::nullopt, {});
        HardwareExport{*liveTools()}.run(source, video, probe, {320, 240}, std::nullopt, HardwareExport::Tracks::all,
                                         NativeVideoExporter::Quality{0.5}, nullptr, {});
        auto [primaries, transfer, matrix, range] = colourTags(source);
        ASSERT_EQ(range, c.range == "pc" ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
        for (const fs::path& copy : {live, video}) {
            SCOPED_TRACE(copy.filename().string());
            // The expected value is the source's own tags with the range alone replaced, also for
            // sources that were in video range from the start.
            EXPECT_EQ(colourTags(copy), std::make_tuple(primaries, transfer, matrix, AVCOL_RANGE_MPEG));
            // 32, 33 and 34 are HEVC's video, sequence and picture parameter sets. Text about the
            // encoder's options would travel in a unit of another type and lengthen the list.
            EXPECT_EQ(configurationUnits(copy), (std::vector<int>{32, 33, 34})); // no encoder's option text
            EXPECT_EQ(CopyChecks::colourProblems(probe, MediaProbe{*liveTools()}.probe(copy, {})), std::vector<std::string>{});
            const auto copied = barColours(copy);
            ASSERT_EQ(copied.size(), colours.size());
            // A difference of 6 leaves room for lossy coding but not for a wrong range. A grey of
            // 191 kept as a full-range sample and tagged as video range would be shown near (191 -
            // 16) * 255 / 219 = 204, which is 13 too bright.
            for (std::size_t bar = 0; bar < colours.size(); ++bar)
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(copied[bar][channel], colours[bar][channel], 6) << "bar " << bar << " channel " << channel;
        }
    }
}

// Tests on the real pair share this setup. gtest builds a new object for each test, so every one
// starts with an empty temporary folder.
struct RealPairEncode : ::testing::Test {
    fs::path still = photoFixture("live_photo/train.jpg");
    fs::path video = photoFixture("live_photo/train.mov");
    TempDir dir;
    // A skip in SetUp keeps the test body from running, so the bodies may use both fixtures and
    // dereference liveTools() without asking again.
    void SetUp() override {
        if (still.empty() || video.empty()) GTEST_SKIP() << "the shared fixtures live_photo/train.jpg and train.mov are not there";
        if (!liveTools()) GTEST_SKIP() << "ffmpeg, ffprobe or ExifTool is not installed";
    }
};

// The bytes of a movie's first video track.
std::int64_t videoBytes(const fs::path& movie) {
    const auto reader = media::MovieReader::open(movie);
    for (const auto& t : reader.tracks())
        if (t.type == AVMEDIA_TYPE_VIDEO) {
            // Adds up the packets of this one track, so sound, timed metadata and the movie's own
            // tables do not blur the comparison of picture sizes.
            media::TrackDemuxer demuxer(movie, t.stream, std::nullopt);
            std::int64_t bytes = 0;
            while (auto packet = demuxer.next()) bytes += packet->size;
            return bytes;
        }
    return 0;
}

// The phone's full-range video comes out at Balanced in video range with its own primaries,
// transfer and matrix, as small and as good as the level was calibrated for: kept in full range,
// the copy spends about a sixth more bytes for no more quality per byte.
TEST_F(RealPairEncode, AtBalancedTheCopyIsInVideoRangeAndAsSmallAsCalibrated) {
    // This video has timed metadata, which cannot be carried over without the assembler.
    if (!liveTools()->mp4box) GTEST_SKIP() << "no movie assembler (MP4Box or shrinkwell-mp4box) was found";
    const fs::path copy = dir / "train.mov";
    LivePhotoPipeline::compressVideo(*liveTools(), video, copy, liveVideoQuality(PhotoQuality::balanced), std::nullopt, {});
    auto [primaries, transfer, matrix, range] = colourTags(video);
    // The range claim below means something just for a full-range source, so this is settled
    // first.
    ASSERT_EQ(range, AVCOL_RANGE_JPEG);
    EXPECT_EQ(colourTags(copy), std::make_tuple(primaries, transfer, matrix, AVCOL_RANGE_MPEG));
    // Works together with the quality bound at the end: a small file alone is easy to reach with a
    // coarse encode, and a good score alone with a large one. A change to the encoder settings has
    // to satisfy both.
    EXPECT_LE(double(videoBytes(copy)) / double(videoBytes(video)), 0.66);

    const auto model = vmaf::VmafModel::load(vmafModelsDir() / "vmaf_v0.6.1.json");
    const auto scores = vmaf::compareVideos({.reference = video, .distorted = copy, .threads = 2}, model, {});
    std::vector<double> values;
    for (const auto& frame : scores.frames) values.push_back(frame.vmaf);
    // Checked before pooling, since a mean over no frames says nothing.
    ASSERT_FALSE(values.empty());
    EXPECT_GE(vmaf::pool(values).mean, 90.5);
}

TEST_F(RealPairEncode, WithoutTheMovieAssemblerTheTimedMetadataIsRefusedAndNothingIsLeft) {
    Toolchain tools = *liveTools();
    // Clears the assembler in the local copy of the tools; the shared set stays complete for other
    // tests.
    tools.mp4box.reset();
    try {
        LivePhotoPipeline::compressVideo(tools, video, dir / "copy.mov", 0.5, std::nullopt, {});
        ADD_FAILURE() << "the timed metadata cannot be carried without the assembler";
    } catch (const LivePhotoError& e) {
        // The kind must be cannotWrite, which keeps this case apart from a source that cannot be
        // encoded.
        EXPECT_EQ(e.kind(), LivePhotoError::Kind::cannotWrite) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "copy.mov"));
}

TEST_F(RealPairEncode, TheCopyPassesThePairValidation) {
    if (!liveTools()->mp4box) GTEST_SKIP() << "no movie assembler (MP4Box or shrinkwell-mp4box) was found";
    fs::path copy = dir / "train.mov";
    // The copy gets the still's identifier, as in real use, so both halves of the pair must agree
    // afterwards.
    auto id = LivePhotoPipeline::contentIdentifierOfPhoto(*liveTools(), still);
    auto result = LivePhotoPipeline::compressVideo(*liveTools(), video, copy, 0.5, id, {});
    EXPECT_GT(result.outputBytes, 0);
    EXPECT_EQ(LivePhotoPipeline::contentIdentifierOfVideo(copy), id);
    ASSERT_TRUE(id);
    // A missing key gives an empty string here and fails the comparison. The identifier is
    // dereferenced, which is why its presence is asserted just before.
    EXPECT_EQ(keysPlaces(copy).movieLevel["mdta/" + key], *id); // where the phone put it
    EXPECT_TRUE(keysPlaces(copy).userData.empty());
    // Both timed-metadata tracks keep their link to the video, and the key photo stays in place.
    auto tracks = MovieStructure::tracks(copy);
    // The video's track number is looked up in the copy itself, because writing a new movie may
    // number its tracks differently; the links must point to the new number.
    auto videoTrack = std::find_if(tracks.begin(), tracks.end(), [](const auto& t) { return t.handlerType == "vide"; });
    ASSERT_NE(videoTrack, tracks.end());
    int linked = 0;
    // A "cdsc" reference says which track the metadata describes. The list must hold exactly the
    // video track, so a link that is lost, stale or doubled is not counted.
    for (const auto& t : tracks)
        if (t.sampleEntryType == "mebx" && t.references.count("cdsc") &&
            t.references.at("cdsc") == std::vector<std::int64_t>{videoTrack->trackID})
            ++linked;
    EXPECT_EQ(linked, 2);
    auto before = LivePhotoPipeline::stillImageTime(video), after = LivePhotoPipeline::stillImageTime(copy);
    ASSERT_TRUE(before && after);
    // Less than one frame at 30 frames per second, about 0.033 seconds, so the key photo may not
    // slip to a neighbouring frame.
    EXPECT_NEAR(*after, *before, 0.02);

    // The phone's track dates, language and names stay, and so does how long picture and sound show.
    auto headers = [](const fs::path& file, const std::string& handler) {
        for (const auto& t : TrackHeaders::read(file))
            if (t.handlerType == handler) return t;
        return TrackHeaders{};
    };
    // A missing track or duration reads as -1, which cannot come within 0.002 seconds of a real
    // duration.
    auto shown = [](const fs::path& file, const std::string& handler) {
        for (const auto& t : MovieStructure::tracks(file))
            if (t.handlerType == handler) return t.duration.value_or(-1);
        return -1.0;
    };
    for (const std::string handler : {"vide", "soun"}) {
        SCOPED_TRACE(handler);
        // Compares the whole header record, so a field added to its equality is covered here
        // without a change.
        EXPECT_EQ(headers(copy, handler), headers(video, handler));
        EXPECT_NEAR(shown(copy, handler), shown(video, handler), 0.002);
    }

    // Runs last, after the separate checks, so that a broken property is first reported by its own
    // line. The verdict's texts are printed on failure because the comparison alone would not say
    // which rule was broken.
    auto verdict = LivePhotoPipeline::validate(*liveTools(), still, video, copy, {});
    EXPECT_EQ(verdict, Verdict::ok()) << ::testing::PrintToString(verdict.texts);
}

} // namespace
} // namespace shrinkwell
