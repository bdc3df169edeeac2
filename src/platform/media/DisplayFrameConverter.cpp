/*
 * Stream-wide settings are gathered by `forStream`; `convert` then lets each frame's own tags
 * override them and has swscale fit the picture before any other work. SDR goes straight to RGBA,
 * while PQ and HLG pass through 16-bit planes that the tone map turns into RGBA row by row.
 * Turning and mirroring come last, so sizes stay in stored orientation until then. The scaler
 * context, the scaled HDR frame and the tone map carry over between calls and are remade when the
 * properties they were built for change.
 */
#include "platform/media/DisplayFrameConverter.h"

#include "platform/media/MediaAsset.h"
#include "runtime/AllowedCpus.h"

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace shrinkwell::media {

namespace {

// Dolby Vision's base-layer compatibility ids: 1 and 6 are HDR10 bases, 2 SDR, 4 HLG.
void takeDolbyVisionBase(const AVStream& stream, DisplayParameters& p) {
    size_t size = 0;
    const auto* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DOVI_CONF, &size);
    if (!data || size < sizeof(AVDOVIDecoderConfigurationRecord)) return;
    const auto* record = reinterpret_cast<const AVDOVIDecoderConfigurationRecord*>(data);
    if (p.transfer != AVCOL_TRC_UNSPECIFIED) return; // the base layer's own tags say it already
    switch (record->dv_bl_signal_compatibility_id) {
    case 1:
    case 6: p.transfer = AVCOL_TRC_SMPTE2084; p.primaries = AVCOL_PRI_BT2020; break;
    case 4: p.transfer = AVCOL_TRC_ARIB_STD_B67; p.primaries = AVCOL_PRI_BT2020; break;
    // Other ids leave the transfer unspecified, so the picture is handled as SDR unless the frame
    // itself is tagged PQ or HLG.
    default: break;
    }
}

// Takes the content's own peak (MaxCLL) first, then the mastering display's, then 1000. A MaxCLL
// of 0 means unknown and falls through to the next source.
double streamPeakNits(const AVStream& stream) {
    size_t size = 0;
    if (const auto* data = av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        data && size >= sizeof(AVContentLightMetadata)) {
        unsigned maxCLL = reinterpret_cast<const AVContentLightMetadata*>(data)->MaxCLL;
        if (maxCLL > 0) return maxCLL;
    }
    if (const auto* data = av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        data && size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
        if (mastering->has_luminance && mastering->max_luminance.den > 0) return av_q2d(mastering->max_luminance);
    }
    return 1000;
}

// The band count is 1 plus the shown pixels divided by this, capped at 4: 1280x720 gives 921,600 /
// 600,000 = 1, so two bands, and 1920x1080 gives four.
constexpr int pixelsPerBand = 600'000; // below this a thread of its own costs more than it saves

int sign(std::int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

bool isHdr(AVColorTransferCharacteristic t) { return t == AVCOL_TRC_SMPTE2084 || t == AVCOL_TRC_ARIB_STD_B67; }

int swsColourSpace(AVColorSpace matrix, const AVFrame& frame, bool hdr) {
    switch (matrix) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: return SWS_CS_ITU601;
    default: break;
    }
    // Untagged: what players assume, by the picture's kind and size.
    if (hdr) return SWS_CS_BT2020;
    // Either side can decide: 1280x536 counts as HD by its width, while 720x576 stays with BT.601.
    return frame.width >= 1280 || frame.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

// The YUVJ formats carry full range in the format itself, so they count even when the range tag is
// missing. An unspecified range otherwise means limited.
bool isFullRange(AVColorRange range, int format) {
    if (range == AVCOL_RANGE_JPEG) return true;
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// The picture as a viewer shows it; upright pictures are handed on without a copy.
Bitmap upright(Bitmap picture, int orientation) {
    if (orientation >= 2 && orientation <= 8) return oriented(picture, orientation);
    return picture;
}

} // namespace

DisplayParameters DisplayParameters::forStream(const AVStream& stream, int maxSide) {
    DisplayParameters p;
    const AVCodecParameters& codec = *stream.codecpar;
    p.transfer = codec.color_trc;
    p.primaries = codec.color_primaries;
    p.matrix = codec.color_space;
    p.range = codec.color_range;
    // Has to follow the copying of the tags, because it fills in the transfer only where the
    // stream left it unspecified.
    takeDolbyVisionBase(stream, p);
    size_t size = 0;
    const auto* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= sizeof(std::int32_t) * 9) p.orientation = orientationOfDisplayMatrix(reinterpret_cast<const std::int32_t*>(matrix));
    p.peakNits = streamPeakNits(stream);
    p.maxSide = maxSide;
    return p;
}

int orientationOfDisplayMatrix(const std::int32_t m[9]) {
    // Where the stored picture's x and y axes point on screen (QuickTime's convention, y down):
    // x' = a·x + c·y, y' = b·x + d·y.
    std::int32_t a = m[0], b = m[1], c = m[3], d = m[4];
    // Widened to 64 bits because the absolute value of the smallest 32-bit integer does not fit in
    // 32 bits.
    bool xStaysHorizontal = std::abs(std::int64_t(a)) > std::abs(std::int64_t(b));
    bool yStaysVertical = std::abs(std::int64_t(d)) > std::abs(std::int64_t(c));
    if (xStaysHorizontal != yStaysVertical) return 1; // skewed: not a turn or a mirror
    if (xStaysHorizontal) {
        int sx = sign(a), sy = sign(d);
        // Positive signs on both axes mean upright; a negative d alone flips top to bottom (4), a
        // negative a alone mirrors left to right (2), and both together make a half turn (3).
        if (sx > 0) return sy > 0 ? 1 : 4;
        return sy > 0 ? 2 : 3;
    }
    // Here the axes trade places. A clockwise quarter turn has b = 65536 and c = -65536: stored x
    // points down the screen and stored y points left, which gives 6.
    int xToY = sign(b), yToX = sign(c);
    if (xToY > 0) return yToX > 0 ? 5 : 6;
    return yToX > 0 ? 8 : 7;
}

DisplayFrameConverter::DisplayFrameConverter(DisplayParameters parameters) : parameters_(parameters) {}

// Works in stored orientation; turning does not change the longest side, so the limit holds
// afterwards too. A 1440x1080 frame with 4:3 pixels is 1920 wide as shown, and a limit of 960
// halves it to 960x540. An unset pixel aspect counts as square. Each side is at least 1, since a
// very thin picture could otherwise round to 0.
ShownSize DisplayFrameConverter::fittedSize(const AVFrame& frame) const {
    double shownWidth = frame.width;
    if (frame.sample_aspect_ratio.num > 0 && frame.sample_aspect_ratio.den > 0)
        shownWidth *= av_q2d(frame.sample_aspect_ratio);
    double longest = std::max(shownWidth, double(frame.height));
    double fit = parameters_.maxSide > 0 && longest > parameters_.maxSide ? parameters_.maxSide / longest : 1;
    return {std::max(1, int(std::lround(shownWidth * fit))), std::max(1, int(std::lround(frame.height * fit)))};
}

ShownSize DisplayFrameConverter::shownSize(const AVFrame& frame) const {
    ShownSize size = fittedSize(frame);
    // Orientations 5 to 8 exchange the axes, so a 1920x1080 frame with orientation 6 is shown as
    // 1080x1920.
    if (parameters_.orientation >= 5) std::swap(size.width, size.height);
    return size;
}

Bitmap DisplayFrameConverter::convert(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0) throw MediaError("The decoded picture is empty.");
    auto pick = [](auto own, auto stream, auto unspecified) { return own != unspecified ? own : stream; };
    auto transfer = pick(frame.color_trc, parameters_.transfer, AVCOL_TRC_UNSPECIFIED);
    auto primaries = pick(frame.color_primaries, parameters_.primaries, AVCOL_PRI_UNSPECIFIED);
    auto matrix = pick(frame.colorspace, parameters_.matrix, AVCOL_SPC_UNSPECIFIED);
    auto range = pick(frame.color_range, parameters_.range, AVCOL_RANGE_UNSPECIFIED);
    bool hdr = isHdr(transfer);

    auto [width, height] = fittedSize(frame);
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!described) throw MediaError("The decoded picture format cannot be converted for display.");
    const bool rgb = described->flags & AV_PIX_FMT_FLAG_RGB, alpha = described->flags & AV_PIX_FMT_FLAG_ALPHA;
    const bool fullRange = isFullRange(range, frame.format);

    // HDR pictures are only scaled here, to 16-bit planes in their own encoding; the tone map reads
    // those, so the costly per-pixel work is done once per shown pixel, not per decoded one.
    AVPixelFormat output = !hdr ? AV_PIX_FMT_RGBA
                           : rgb ? (alpha ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_GBRP16)
                                 : (alpha ? AV_PIX_FMT_YUVA444P16 : AV_PIX_FMT_YUV444P16);
    // swscale either reuses the context it is given or frees it and makes a new one, so ownership
    // is released to it first. On failure the result is null and the old context is already gone.
    scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height, AVPixelFormat(frame.format), width,
                                      height, output, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                      nullptr, nullptr));
    if (!scale_) throw MediaError("The decoded picture format cannot be converted for display.");
    const int* source = sws_getCoefficients(swsColourSpace(matrix, frame, hdr));
    // HDR uses the same matrix and range on both sides, so the scaler leaves the encoding alone
    // for the tone map to undo. SDR is converted to full-range RGB. The last three numbers are
    // neutral brightness, contrast and saturation, where 1 << 16 stands for 1.0.
    if (hdr)
        sws_setColorspaceDetails(scale_.get(), source, fullRange ? 1 : 0, source, fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    else
        sws_setColorspaceDetails(scale_.get(), source, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);

    Bitmap out;
    out.width = width;
    out.height = height;
    out.channels = 4;
    out.bitsPerComponent = 8;
    out.pixels.resize(out.rowBytes() * std::size_t(height));
    if (!hdr) {
        // RGBA is one interleaved plane, so swscale writes directly into the bitmap's pixels.
        std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(out.rowBytes()), 0, 0, 0};
        checked(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides));
        return upright(std::move(out), parameters_.orientation);
    }

    // RGB sources are marked as such whatever their matrix tag says, because the tone map then
    // reads the planes as green, blue, red and skips the YUV arithmetic. Building a map fills its
    // lookup tables, so it is kept while the input stays equal.
    HdrToneMap::Input wanted{transfer, primaries, rgb ? AVCOL_SPC_RGB : matrix, fullRange, parameters_.peakNits};
    if (!toneMap_ || toneMap_->input() != wanted) toneMap_ = std::make_unique<HdrToneMap>(wanted);
    if (!scaled_ || scaled_->width != width || scaled_->height != height || scaled_->format != output) {
        scaled_ = newFrame();
        scaled_->width = width;
        scaled_->height = height;
        scaled_->format = output;
        checked(av_frame_get_buffer(scaled_.get(), 0));
    }
    checked(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, scaled_->data, scaled_->linesize));
    // Bands may run at once without a lock: the scaled frame and the tone map are only read, and
    // each row writes its own stretch of the output.
    auto toneMapRows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            auto line = [&](int plane) {
                return reinterpret_cast<const std::uint16_t*>(scaled_->data[plane] + std::ptrdiff_t(y) * scaled_->linesize[plane]);
            };
            const std::uint16_t* planes[3] = {line(0), line(1), line(2)};
            toneMap_->row(planes, alpha ? line(3) : nullptr, width, out.pixels.data() + std::size_t(y) * out.rowBytes());
        }
    };
    // A large picture is tone-mapped in bands side by side, so a 4K player keeps its frame rate.
    const int bands = AllowedCpus::ofThisProcess().atMost(std::min(4, 1 + width * height / pixelsPerBand));
    std::vector<std::jthread> helpers;
    // Both ends of a band use the same formula, so neighbours meet without gaps or overlap even
    // when the rows do not divide evenly: 10 rows in 4 bands split at 2, 5 and 7. The calling
    // thread does band 0 itself.
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(toneMapRows, height * band / bands, height * (band + 1) / bands);
    toneMapRows(0, height / bands);
    // The helpers write into `out`, so they must finish before it is moved away below.
    helpers.clear(); // joins
    return upright(std::move(out), parameters_.orientation);
}

} // namespace shrinkwell::media
