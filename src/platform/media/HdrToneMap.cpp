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

// A value 0...1 as the index of its nearest table entry; outside values are clamped.
inline int toneLevel(float v) {
    constexpr float top = 4095;
    return int(std::min(std::max(v, 0.0f), 1.0f) * top + 0.5f);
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
    }
}

// Each step is a loop over a short run of pixels held in planar buffers, so the compiler turns the
// arithmetic into vector instructions; only the table look-ups go a pixel at a time. On x86-64 the
// loops are also built for AVX2 and chosen when the CPU has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void HdrToneMap::row(const std::uint16_t* const planes[3], const std::uint16_t* alpha, int width,
                     std::uint8_t* out) const {
    constexpr int run = 256;
    static_assert(levels == 4096, "toneLevel indexes tables of 4096 entries");
    const float k = float(knee), bend = bend_;
    const float* linear = linear_.data();
    const float* hlgGain = hlgGain_.data();
    const std::uint8_t* srgb = srgb_.data();
    alignas(64) float r[run], g[run], b[run];
    alignas(64) int ir[run], ig[run], ib[run];
    for (int from = 0; from < width; from += run) {
        const int n = std::min(run, width - from);
        const std::uint16_t *p0 = planes[0] + from, *p1 = planes[1] + from, *p2 = planes[2] + from;
        // The signal as R'G'B', 0...1, as table levels.
        if (rgb_) {
            for (int x = 0; x < n; ++x) {
                r[x] = float(p2[x]) * lumaScale_, g[x] = float(p0[x]) * lumaScale_, b[x] = float(p1[x]) * lumaScale_;
            }
        } else {
            for (int x = 0; x < n; ++x) {
                float y = (float(p0[x]) - lumaOffset_) * lumaScale_;
                float cb = (float(p1[x]) - chromaOffset_) * chromaScale_;
                float cr = (float(p2[x]) - chromaOffset_) * chromaScale_;
                r[x] = y + crToR_ * cr, g[x] = y - cbToG_ * cb - crToG_ * cr, b[x] = y + cbToB_ * cb;
            }
        }
        for (int x = 0; x < n; ++x) {
            ir[x] = toneLevel(r[x]);
            ig[x] = toneLevel(g[x]);
            ib[x] = toneLevel(b[x]);
        }
        for (int x = 0; x < n; ++x) r[x] = linear[ir[x]], g[x] = linear[ig[x]], b[x] = linear[ib[x]];
        if (hlg_) {
            for (int x = 0; x < n; ++x) {
                float scene = 0.2627f * r[x] + 0.6780f * g[x] + 0.0593f * b[x];
                ir[x] = toneLevel(scene);
            }
            for (int x = 0; x < n; ++x) {
                float gain = hlgGain[ir[x]];
                r[x] *= gain, g[x] *= gain, b[x] *= gain;
            }
        }
        if (wideGamut_) {
            for (int x = 0; x < n; ++x) {
                float red = 1.6605f * r[x] - 0.5876f * g[x] - 0.0728f * b[x];
                float green = -0.1246f * r[x] + 1.1329f * g[x] - 0.0083f * b[x];
                float blue = -0.0182f * r[x] - 0.1006f * g[x] + 1.1187f * b[x];
                r[x] = red, g[x] = green, b[x] = blue;
            }
        }
        // The highlights rolled off, as table levels of the sRGB curve.
        for (int x = 0; x < n; ++x) {
            const float red = r[x], green = g[x], blue = b[x];
            const float brightest = std::max(std::max(red, green), blue);
            const float over = std::max(brightest - k, 0.0f);
            // 1 up to the knee; the roll-off's share of the brightest above it.
            const float gain = (k + over / (1 + bend * over)) / std::max(brightest, k);
            ir[x] = toneLevel(red * gain);
            ig[x] = toneLevel(green * gain);
            ib[x] = toneLevel(blue * gain);
        }
        std::uint8_t* d = out + std::size_t(from) * 4;
        for (int x = 0; x < n; ++x) d[4 * x] = srgb[ir[x]], d[4 * x + 1] = srgb[ig[x]], d[4 * x + 2] = srgb[ib[x]];
        if (alpha)
            for (int x = 0; x < n; ++x) d[4 * x + 3] = std::uint8_t(alpha[from + x] >> 8);
        else
            for (int x = 0; x < n; ++x) d[4 * x + 3] = 255;
    }
}

} // namespace shrinkwell::media
