#include "video/live/LiveVideoEncode.h"

#include "model/media/SpaceSaving.h"
#include "platform/mp4/MovieAssembler.h"

#include "platform/media/NativeExportError.h"
#include "runtime/ReadOrAbsent.h"
#include "video/export/NativeVideoExporter.h"
#include "video/live/LivePhotoError.h"
#include "video/live/LivePhotoPipeline.h"
#include "video/live/LiveVideoFormat.h"
#include "video/live/SampleEntryPatch.h"
#include "platform/mp4/MovieStructure.h"

#include <algorithm>
#include <cmath>
#include <iterator>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;

namespace shrinkwell::LivePhotoPipeline {

using namespace media;

namespace {

bool isHDRTransfer(AVColorTransferCharacteristic t) { return t == AVCOL_TRC_ARIB_STD_B67 || t == AVCOL_TRC_SMPTE2084; }

bool hasDeepSamples(const AVCodecParameters& p) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(p.format));
    return (d && d->comp[0].depth > 8) || p.bits_per_raw_sample > 8;
}

// The first video track as the boxes and as libav see it; the box reader also names its format.
struct SourceVideo {
    MovieReader reader;
    std::size_t trackIndex = 0;
    std::string sampleEntryType;
    const ReaderTrack& track() const { return reader.tracks()[trackIndex]; }
};

SourceVideo openSource(const fs::path& source) {
    std::vector<MovieTrack> boxes;
    SourceVideo s;
    try {
        boxes = MovieStructure::tracks(source);
        s.reader = MovieReader::open(source);
    } catch (const MovieStructure::ReadError& e) {
        throw LivePhotoError::failed(e.what());
    } catch (const MediaError& e) {
        throw LivePhotoError::failed(e.what());
    }
    auto box = std::find_if(boxes.begin(), boxes.end(), [](const MovieTrack& t) { return t.handlerType == "vide"; });
    if (box == boxes.end()) throw LivePhotoError::noVideoTrack();
    const auto& tracks = s.reader.tracks();
    auto track = std::find_if(tracks.begin(), tracks.end(), [&](const ReaderTrack& t) { return t.trackID == box->trackID; });
    if (track == tracks.end()) throw LivePhotoError::noVideoTrack();
    s.trackIndex = std::size_t(track - tracks.begin());
    s.sampleEntryType = box->sampleEntryType;
    return s;
}

// Whatever stands at the destination after a failure is a partial copy; none may stay.
struct RemoveUnlessKept {
    fs::path path;
    bool keep = false;
    ~RemoveUnlessKept() {
        std::error_code ec;
        if (!keep) fs::remove(path, ec);
    }
};

// Runs a rewrite of the copy's boxes; its failure is the Live Photo's.
template <class Rewrite>
void failingAsLivePhoto(Rewrite rewrite) {
    try {
        rewrite();
    } catch (const CancelledError&) {
        throw;
    } catch (const Error& e) {
        throw LivePhotoError::failed(e.what());
    }
}

// The movie writer knows no ambient viewing environment and no clean aperture; the source's go
// into the copy as they are (the encoded size is the source's, so the aperture still fits).
void carryFormatBoxes(const fs::path& source, const fs::path& copy) {
    auto before = LiveVideoFormat::read(source), after = LiveVideoFormat::read(copy);
    if (!before || !after) return;
    std::vector<SampleEntryPatch::Addition> boxes;
    if (before->ambientViewing && !after->ambientViewing) boxes.push_back({"amve", *before->ambientViewing});
    if (before->cleanAperture && !after->cleanAperture) boxes.push_back({"clap", *before->cleanAperture});
    if (boxes.empty()) return;
    failingAsLivePhoto([&] { SampleEntryPatch::addToVideoEntry(copy, boxes); });
}

// The movie writer dates its tracks now and names them itself; the copy keeps the original's.
void carryTrackHeaders(const fs::path& source, const fs::path& copy) {
    failingAsLivePhoto([&] { MovieAssembler::copyTrackHeaders(source, copy); });
}

// The movie writer puts its Keys list under moov/udta; a phone keeps it, with the pairing
// identifier, at moov/meta, and the copy keeps it where the original had it.
void keepKeysWhereTheOriginalHadThem(const fs::path& source, const fs::path& copy) {
    if (!MovieStructure::firstChild(MovieStructure::movieBox(source).payload, "meta")) return;
    failingAsLivePhoto([&] { MovieAssembler::moveKeysToMovieLevel(copy); });
}

} // namespace

// Live quality -> x265 CRF (preset medium, the encoder choosing its own frame types; the encoder
// quality is (40 - CRF) / 28), chosen with bench/live (figures per clip in bench/live/figures.md) on
// the real Live Photo video of the fixtures (iPhone H.264 1440x1080) and six generated phone-like
// clips (a drift over a phone photo with sensor noise: H.264 and HEVC, 8- and 10-bit, limited and
// full range, constant and variable frame rate, a key frame every 4 or 7 frames up to one per clip).
// VMAF: vmaf_v0.6.1, mean over the frames; ratio: copy over original, whole files (sound and timed
// metadata included).
//   level     live q  CRF   real H.264      generated (six)
//                           VMAF   ratio    VMAF mean  lowest  ratio mean
//   high      0.70    24    94.1   0.82     96.2       94.0    0.94
//   balanced  0.65    26    91.6   0.63     94.1       91.0    0.68
//   smaller   0.60    28    88.7   0.49     91.4       87.5    0.45
// Balanced averages VMAF 94 over the set; CRF 27 would average 93 but take the real video to 90.3,
// below the 90.5 a real Live Photo video keeps at Balanced. High and Smaller lie two CRF steps to
// either side. In between, and outside the levels, the CRF is interpolated linearly; the hardware
// encoder follows the same encoder quality. The videos' quality search runs over the encoder
// quality itself, so the map lives here and the encoder's own scale stays as it is.
double encoderQuality(double liveQuality) {
    struct Anchor {
        double live;
        double crf;
    };
    static constexpr Anchor anchors[] = {{0.0, 40}, {0.6, 28}, {0.65, 26}, {0.7, 24}, {1.0, 12}};
    const double q = std::isnan(liveQuality) ? 0.0 : std::clamp(liveQuality, 0.0, 1.0);
    double crf = anchors[std::size(anchors) - 1].crf;
    for (std::size_t i = 1; i < std::size(anchors); ++i) {
        const Anchor& lo = anchors[i - 1];
        const Anchor& hi = anchors[i];
        if (q <= hi.live) {
            crf = lo.crf + (q - lo.live) / (hi.live - lo.live) * (hi.crf - lo.crf);
            break;
        }
    }
    return (40.0 - crf) / 28.0;
}

MetadataItems withContentIdentifier(MetadataItems items, const std::optional<std::string>& identifier) {
    if (!identifier) return items;
    bool replaced = false;
    for (auto& [key, value] : items)
        if (key.ends_with(contentIdentifierKey)) value = *identifier, replaced = true;
    if (!replaced) items.emplace_back(contentIdentifierKey, *identifier);
    return items;
}

VideoResult compressVideo(const Toolchain& tools, const fs::path& source, const fs::path& to, double quality,
                          const std::optional<std::string>& contentIdentifier, std::stop_token token) {
    std::error_code ec;
    // The destination is cleared before the encode; it must never be the source itself.
    if (fs::equivalent(source, to, ec)) throw LivePhotoError::failed("the copy cannot be written over the original video");
    SourceVideo video = openSource(source);
    // Dolby Vision needs its RPUs carried, which a re-encode here would drop: a 'dvh1' entry, or an
    // 'hvc1' one with a Dolby Vision configuration as phones write it.
    const auto format = LiveVideoFormat::read(source);
    if (video.sampleEntryType == "dvh1" || (format && format->dolbyVisionConfiguration))
        throw LivePhotoError::dolbyVision();
    const AVCodecParameters& p = *video.track().parameters;

    NativeVideoExporter::Request request;
    request.source = source;
    request.destination = to;
    request.width = p.width;
    request.height = p.height;
    request.isHDR = isHDRTransfer(p.color_trc);
    request.tenBit = request.isHDR || hasDeepSamples(p);
    request.rate = NativeVideoExporter::Quality{encoderQuality(quality)};
    request.movieMetadata =
        withContentIdentifier(NativeVideoExporter::movieLevelMetadata(video.reader.metadata()), contentIdentifier);
    // The assembler adds the timed metadata with its link to the encoded video, in a work folder
    // whose movie takes the copy's name whole, so a kill never leaves the link half made.
    request.assembler = tools.mp4box;
    request.pcmSound = NativeVideoExporter::PCMSound::asStored;

    fs::remove(to, ec);
    RemoveUnlessKept output{to};
    try {
        NativeVideoExporter::exportMovie(request, token);
        carryFormatBoxes(source, to);
        carryTrackHeaders(source, to);
        keepKeysWhereTheOriginalHadThem(source, to);
    } catch (const NativeExportError& e) {
        throw LivePhotoError::cannotWrite(e.what());
    } catch (const MediaError& e) {
        throw LivePhotoError::failed(e.what());
    } catch (const MovieStructure::ReadError& e) {
        throw LivePhotoError::failed(e.what());
    }
    output.keep = true;
    auto duration = readOrAbsent([&] { return MediaAsset::open(source).duration(); }).value_or(std::nullopt);
    return {SpaceSaving::fileSize(source), SpaceSaving::fileSize(to), duration.value_or(Seconds::zero())};
}

} // namespace shrinkwell::LivePhotoPipeline
