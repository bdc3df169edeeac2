#include "platform/media/HdrToneMap.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::media {

namespace {

constexpr double referenceWhiteNits = 203; // HDR reference white (BT.2408), shown as SDR white's neighbour
constexpr double knee = 0.5;               // below this share of reference white light is kept as it is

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

struct LumaWeights {
    double red, blue;
};

// Untagged HDR is BT.2020, as players assume.
LumaWeights weightsOf(AVColorSpace matrix) {
    switch (matrix) {
    case AVCOL_SPC_BT709: return {0.2126, 0.0722};
    case AVCOL_SPC_FCC: return {0.30, 0.11};
    case AVCOL_SPC_SMPTE240M: return {0.212, 0.087};
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: return {0.299, 0.114};
    default: return {0.2627, 0.0593};
    }
}

} // namespace

HdrToneMap::HdrToneMap(Input input) : input_(input) {
    hlg_ = input.transfer == AVCOL_TRC_ARIB_STD_B67;
    wideGamut_ = input.primaries == AVCOL_PRI_BT2020 || input.primaries == AVCOL_PRI_UNSPECIFIED;
    rgb_ = input.matrix == AVCOL_SPC_RGB;
    double peak = std::max(hlg_ ? 1000.0 : input.peakNits, referenceWhiteNits) / referenceWhiteNits;
    // The roll-off above the knee, written so that it meets the straight part with the same slope.
    bend_ = float(peak > 1 ? (peak - 1) / ((1 - knee) * (peak - knee)) : 0);
    peak_ = float(peak);
    rollOffScale_ = float((levels - 1) / peak);

    if (rgb_ || input.fullRange) {
        lumaOffset_ = 0, lumaScale_ = 1.0f / 65535;
        chromaOffset_ = 32768, chromaScale_ = 1.0f / 65535;
    } else {
        lumaOffset_ = 16 << 8, lumaScale_ = 1.0f / (219 << 8);
        chromaOffset_ = 128 << 8, chromaScale_ = 1.0f / (224 << 8);
    }
    auto [kr, kb] = weightsOf(input.matrix);
    double kg = 1 - kr - kb;
    crToR_ = float(2 * (1 - kr));
    cbToB_ = float(2 * (1 - kb));
    crToG_ = float(2 * kr * (1 - kr) / kg);
    cbToG_ = float(2 * kb * (1 - kb) / kg);

    for (int i = 0; i < levels; ++i) {
        double e = double(i) / (levels - 1);
        linear_[i] = float(hlg_ ? hlgToSceneLight(e) : pqToNits(e) / referenceWhiteNits);
        hlgGain_[i] = float(1000 * std::pow(e, 0.2) / referenceWhiteNits);
        srgb_[i] = std::uint8_t(std::lround(255 * srgbEncoded(e)));
        rollOff_[i] = rollOffGain(e * peak);
    }
}

float HdrToneMap::rollOffGain(double brightest) const {
    if (brightest <= knee || bend_ <= 0) return 1;
    double over = brightest - knee;
    return float((knee + over / (1 + bend_ * over)) / brightest);
}

void HdrToneMap::row(const std::uint16_t* const planes[3], const std::uint16_t* alpha, int width,
                     std::uint8_t* out) const {
    auto level = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * (levels - 1) + 0.5f); };
    for (int x = 0; x < width; ++x) {
        float r, g, b;
        if (rgb_) {
            g = planes[0][x] * lumaScale_, b = planes[1][x] * lumaScale_, r = planes[2][x] * lumaScale_;
        } else {
            float y = (float(planes[0][x]) - lumaOffset_) * lumaScale_;
            float cb = (float(planes[1][x]) - chromaOffset_) * chromaScale_;
            float cr = (float(planes[2][x]) - chromaOffset_) * chromaScale_;
            r = y + crToR_ * cr, g = y - cbToG_ * cb - crToG_ * cr, b = y + cbToB_ * cb;
        }
        r = linear_[level(r)], g = linear_[level(g)], b = linear_[level(b)];
        if (hlg_) {
            float gain = hlgGain_[level(0.2627f * r + 0.6780f * g + 0.0593f * b)];
            r *= gain, g *= gain, b *= gain;
        }
        if (wideGamut_) {
            float r7 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
            float g7 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
            float b7 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
            r = r7, g = g7, b = b7;
        }
        float brightest = std::max({r, g, b});
        if (brightest > float(knee)) {
            float gain = brightest < peak_ ? rollOff_[int(brightest * rollOffScale_ + 0.5f)] : rollOffGain(brightest);
            r *= gain, g *= gain, b *= gain;
        }
        std::uint8_t* d = out + std::size_t(x) * 4;
        d[0] = srgb_[level(r)];
        d[1] = srgb_[level(g)];
        d[2] = srgb_[level(b)];
        d[3] = alpha ? std::uint8_t(alpha[x] >> 8) : 255;
    }
}

} // namespace shrinkwell::media
