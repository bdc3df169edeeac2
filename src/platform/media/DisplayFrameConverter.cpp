#include "platform/media/DisplayFrameConverter.h"

#include "platform/media/MediaAsset.h"

extern "C" {
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace shrinkwell::media {

namespace {

constexpr double referenceWhiteNits = 203; // HDR reference white (BT.2408), shown as SDR white's neighbour
constexpr double knee = 0.5;               // below this share of reference white light is kept as it is
constexpr int lutSize = 4096;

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
    default: break;
    }
}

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
    return frame.width >= 1280 || frame.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

bool isFullRange(AVColorRange range, int format) {
    if (range == AVCOL_RANGE_JPEG) return true;
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

double pqToNits(double e) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double hlgToSceneLight(double e) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    e = std::clamp(e, 0.0, 1.0);
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

double srgbEncoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

} // namespace

// Look-up tables for one transfer: signal to linear light, and linear to sRGB.
struct DisplayFrameConverter::Curves {
    std::array<float, lutSize> linear{};      // signal (12 bits) to PQ nits / 203, or HLG scene light
    std::array<float, lutSize> hlgGain{};     // HLG OOTF gain 1000 · Ys^0.2 / 203, over scene luminance
    std::array<std::uint8_t, lutSize> srgb{}; // linear 0...1 to 8-bit sRGB

    explicit Curves(AVColorTransferCharacteristic transfer) {
        for (int i = 0; i < lutSize; ++i) {
            double e = double(i) / (lutSize - 1);
            linear[i] = float(transfer == AVCOL_TRC_SMPTE2084 ? pqToNits(e) / referenceWhiteNits : hlgToSceneLight(e));
            hlgGain[i] = float(1000 * std::pow(e, 0.2) / referenceWhiteNits);
            srgb[i] = std::uint8_t(std::lround(255 * srgbEncoded(e)));
        }
    }
};

DisplayParameters DisplayParameters::forStream(const AVStream& stream, int maxSide) {
    DisplayParameters p;
    const AVCodecParameters& codec = *stream.codecpar;
    p.transfer = codec.color_trc;
    p.primaries = codec.color_primaries;
    p.matrix = codec.color_space;
    p.range = codec.color_range;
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
    bool xStaysHorizontal = std::abs(std::int64_t(a)) > std::abs(std::int64_t(b));
    bool yStaysVertical = std::abs(std::int64_t(d)) > std::abs(std::int64_t(c));
    if (xStaysHorizontal != yStaysVertical) return 1; // skewed: not a turn or a mirror
    if (xStaysHorizontal) {
        int sx = sign(a), sy = sign(d);
        if (sx > 0) return sy > 0 ? 1 : 4;
        return sy > 0 ? 2 : 3;
    }
    int xToY = sign(b), yToX = sign(c);
    if (xToY > 0) return yToX > 0 ? 5 : 6;
    return yToX > 0 ? 8 : 7;
}

DisplayFrameConverter::DisplayFrameConverter(DisplayParameters parameters) : parameters_(parameters) {}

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
    if (parameters_.orientation >= 5) std::swap(size.width, size.height);
    return size;
}

void DisplayFrameConverter::toneMap(const std::vector<std::uint16_t>& wide, AVColorTransferCharacteristic transfer,
                                    AVColorPrimaries primaries, Bitmap& out) {
    if (!curves_ || curvesTransfer_ != transfer) {
        curves_ = std::make_shared<const Curves>(transfer);
        curvesTransfer_ = transfer;
    }
    const Curves& curves = *curves_;
    bool hlg = transfer == AVCOL_TRC_ARIB_STD_B67;
    bool wideGamut = primaries == AVCOL_PRI_BT2020 || primaries == AVCOL_PRI_UNSPECIFIED;
    double peak = std::max(hlg ? 1000.0 : parameters_.peakNits, referenceWhiteNits) / referenceWhiteNits;
    // The roll-off above the knee, written so that it meets the straight part with the same slope.
    double bend = peak > 1 ? (peak - 1) / ((1 - knee) * (peak - knee)) : 0;
    auto level = [&](float v) { return std::min<std::size_t>(std::size_t(std::max(v, 0.0f) * (lutSize - 1) + 0.5f), lutSize - 1); };
    for (std::size_t i = 0, n = std::size_t(out.width) * std::size_t(out.height); i < n; ++i) {
        const std::uint16_t* s = &wide[i * 4];
        float r = curves.linear[s[0] >> 4], g = curves.linear[s[1] >> 4], b = curves.linear[s[2] >> 4];
        if (hlg) {
            float gain = curves.hlgGain[level(0.2627f * r + 0.6780f * g + 0.0593f * b)];
            r *= gain, g *= gain, b *= gain;
        }
        if (wideGamut) {
            float r7 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
            float g7 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
            float b7 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
            r = r7, g = g7, b = b7;
        }
        float brightest = std::max({r, g, b});
        if (brightest > knee && bend > 0) {
            double over = brightest - knee;
            float mapped = float(knee + over / (1 + bend * over));
            float gain = mapped / brightest;
            r *= gain, g *= gain, b *= gain;
        }
        std::uint8_t* d = &out.pixels[i * 4];
        d[0] = curves.srgb[level(std::min(r, 1.0f))];
        d[1] = curves.srgb[level(std::min(g, 1.0f))];
        d[2] = curves.srgb[level(std::min(b, 1.0f))];
        d[3] = std::uint8_t(s[3] >> 8);
    }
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

    AVPixelFormat output = hdr ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
    scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height, AVPixelFormat(frame.format), width,
                                      height, output, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                      nullptr, nullptr));
    if (!scale_) throw MediaError("The decoded picture format cannot be converted for display.");
    int source = swsColourSpace(matrix, frame, hdr);
    sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(source), isFullRange(range, frame.format) ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    Bitmap out;
    out.width = width;
    out.height = height;
    out.channels = 4;
    out.bitsPerComponent = 8;
    out.pixels.resize(out.rowBytes() * std::size_t(height));
    if (!hdr) {
        std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(out.rowBytes()), 0, 0, 0};
        checked(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides));
        return oriented(out, parameters_.orientation);
    }

    std::vector<std::uint16_t> wide(std::size_t(width) * std::size_t(height) * 4);
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(wide.data()), nullptr, nullptr, nullptr};
    int strides[4] = {width * 8, 0, 0, 0};
    checked(sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides));
    toneMap(wide, transfer, primaries, out);
    return oriented(out, parameters_.orientation);
}

} // namespace shrinkwell::media
