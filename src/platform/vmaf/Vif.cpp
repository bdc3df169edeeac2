// Visual information fidelity: Gaussian-weighted local statistics of reference and distorted
// pictures at four scales, pooled into an information ratio per scale.
#include "platform/vmaf/Kernels.h"

#include <cstring>

namespace shrinkwell::vmaf::kernels {

namespace {

typedef float vf8 __attribute__((vector_size(32)));
typedef int vi8 __attribute__((vector_size(32)));

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The copy makes no demand on alignment, which the horizontal pass needs: it loads from j + k, one
// float further along for each tap.
ALWAYS_INLINE vf8 load8(const float* p) {
    vf8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
ALWAYS_INLINE void store8(float* p, vf8 v) { std::memcpy(p, &v, sizeof v); }
ALWAYS_INLINE vf8 splat(float f) { return vf8{} + f; }
ALWAYS_INLINE vi8 splati(int i) { return vi8{} + i; }
ALWAYS_INLINE float sum8(vf8 v) { return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])); }

// Gaussian taps per scale, in 1/65536, each set summing to 65536.
constexpr float tap(int t) { return static_cast<float>(t) / 65536.0f; }
// Because each set sums to one, a flat area filters to its own value and its variance comes out as
// zero, apart from rounding.
constexpr float kernel0[17] = {tap(489),  tap(935),  tap(1640), tap(2640), tap(3896), tap(5274),
                               tap(6547), tap(7455), tap(7784), tap(7455), tap(6547), tap(5274),
                               tap(3896), tap(2640), tap(1640), tap(935),  tap(489)};
constexpr float kernel1[9] = {tap(1244), tap(3663), tap(7925), tap(12590), tap(14692),
                              tap(12590), tap(7925), tap(3663), tap(1244)};
constexpr float kernel2[5] = {tap(3571), tap(16004), tap(26386), tap(16004), tap(3571)};
constexpr float kernel3[3] = {tap(10904), tap(43728), tap(10904)};

// R is the filter's radius, so the set has 2 * R + 1 taps. Every radius other than 8, 4 and 2 gets
// the three-tap set, which fits R = 1 alone.
template <int R>
constexpr const float* taps() {
    if constexpr (R == 8) return kernel0;
    else if constexpr (R == 4) return kernel1;
    else if constexpr (R == 2) return kernel2;
    else return kernel3;
}

// log2 for positive finite arguments: exponent plus a polynomial for the mantissa's logarithm,
// accurate to a few units in the last place, and cheap enough for every sample.
ALWAYS_INLINE vf8 log2v(vf8 x) {
    vi8 bits = (vi8)x;
    vi8 e = ((bits >> 23) & 0xff) - 127;
    vi8 mbits = (bits & 0x007fffff) | 0x3f800000;
    vf8 m = (vf8)mbits;
    // Halving a mantissa above the square root of 2 keeps f between about -0.29 and 0.41, small
    // enough for the polynomial. For x = 3, e is 1 and m is 1.5; m becomes 0.75 and e becomes 2,
    // so the result is 2 - 0.415 = 1.585.
    vi8 big = m > splat(1.41421356f);
    m = big ? m * 0.5f : m;
    e = e - big; // big is -1 where true
    vf8 f = m - 1.0f;
    vf8 z = f * f;
    vf8 p = splat(7.0376836292e-2f);
    p = p * f - 1.1514610310e-1f;
    p = p * f + 1.1676998740e-1f;
    p = p * f - 1.2420140846e-1f;
    p = p * f + 1.4249322787e-1f;
    p = p * f - 1.6668057665e-1f;
    p = p * f + 2.0000714765e-1f;
    p = p * f - 2.4999993993e-1f;
    p = p * f + 3.3333331174e-1f;
    vf8 ln = f + (p * f * z - 0.5f * z);
    return ln * 1.44269504088896341f + __builtin_convertvector(e, vf8);
}

constexpr float noiseVariance = 2.0f;
constexpr float gainLimit = 100.0f;

// Overwrites num and den with the sums over the whole picture. y is read with x's width and
// height, so it must match x. Rows are read in blocks of eight and must be readable up to the next
// multiple of eight. The width must exceed R, or the mirrored borders would take samples from
// outside the picture. Calls running at the same time need a scratch each.
template <int R>
ALWAYS_INLINE void vifSumsImpl(const FloatImage& x, const FloatImage& y, std::vector<float>& scratch, double& num,
                               double& den) {
    constexpr int N = 2 * R + 1;
    const float* K = taps<R>();
    const int w = x.width, h = x.height;
    // Column 0 sits at index R of each row, leaving R samples of border on both sides; the extra 8
    // leave room for the last block to run past the width.
    const std::ptrdiff_t len = x.stride + 2 * R + 8;
    scratch.resize(static_cast<size_t>(len * 5));
    float* mu1 = scratch.data();
    float* mu2 = mu1 + len;
    float* xx = mu2 + len;
    float* yy = xx + len;
    float* xy = yy + len;
    float* rowsOut[5] = {mu1, mu2, xx, yy, xy};
    const vi8 iota = {0, 1, 2, 3, 4, 5, 6, 7};
    double numTotal = 0, denTotal = 0;

    for (int i = 0; i < h; ++i) {
        const float* xr[N];
        const float* yr[N];
        for (int k = 0; k < N; ++k) {
            int r = reflect(i + k - R, h);
            xr[k] = x.row(r);
            yr[k] = y.row(r);
        }
        // Vertical pass: five filtered rows, kept in registers over the taps.
        for (int j = 0; j < w; j += 8) {
            vf8 a = {}, b = {}, c = {}, d = {}, e = {};
            for (int k = 0; k < N; ++k) {
                vf8 xv = load8(xr[k] + j), yv = load8(yr[k] + j);
                vf8 t = splat(K[k]);
                a += t * xv;
                b += t * yv;
                c += t * (xv * xv);
                d += t * (yv * yv);
                e += t * (xv * yv);
            }
            store8(mu1 + R + j, a);
            store8(mu2 + R + j, b);
            store8(xx + R + j, c);
            store8(yy + R + j, d);
            store8(xy + R + j, e);
        }
        // Mirrors each row about its edge sample without repeating it. With R = 2 and w = 10,
        // row[1] takes row[3] and row[12] takes row[10]. This has to follow the vertical pass,
        // whose last block writes meaningless values over the right border.
        for (float* row : rowsOut) {
            for (int t = 1; t <= R; ++t) {
                row[R - t] = row[R + t];
                row[R + w - 1 + t] = row[R + w - 1 - t];
            }
        }
        // Horizontal pass and the per-sample information terms.
        vf8 numAcc = {}, denAcc = {};
        for (int j = 0; j < w; j += 8) {
            vf8 m1 = {}, m2 = {}, sxx = {}, syy = {}, sxy = {};
            for (int k = 0; k < N; ++k) {
                vf8 t = splat(K[k]);
                m1 += t * load8(mu1 + j + k);
                m2 += t * load8(mu2 + j + k);
                sxx += t * load8(xx + j + k);
                syy += t * load8(yy + j + k);
                sxy += t * load8(xy + j + k);
            }
            // Variance as the mean of squares less the square of the mean. Rounding can push it
            // just below zero, hence the clamp on s2; a negative s1 counts as flat below.
            vf8 s1 = sxx - m1 * m1;
            vf8 s2 = syy - m2 * m2;
            s2 = s2 > 0.0f ? s2 : splat(0.0f);
            vf8 s12 = sxy - m1 * m2;
            vi8 flat = s1 < noiseVariance;
            vf8 g = s12 / (s1 + 1e-10f);
            // The residual uses the unlimited gain, so the limit on g has to come after it.
            vf8 sv = s2 - g * s12;
            sv = sv > 0.0f ? sv : splat(0.0f);
            g = g < gainLimit ? g : splat(gainLimit);
            vf8 numLog = log2v(1.0f + g * g * s1 / (sv + noiseVariance));
            // With s1, s2 and s12 all 6, g is 1 and sv is 0, so both logarithms are log2(4) = 2
            // and the ratio is 1. If s12 falls to 3, g is 0.5, sv is 4.5 and numLog drops to about
            // 0.30.
            vf8 denLog = log2v(1.0f + s1 / noiseVariance);
            vi8 related = (s12 > 0.0f) & (s2 > 0.0f);
            // Where the reference is flat, the logarithms are replaced by a weight of 1, reduced
            // by whatever variance the distorted picture has there: s2 = 0 keeps 1, s2 = 16256.25
            // gives 0.
            vf8 numTerm = flat ? 1.0f - s2 * (4.0f / (255.0f * 255.0f)) : (related ? numLog : splat(0.0f));
            vf8 denTerm = flat ? splat(1.0f) : denLog;
            // Drops the lanes beyond the width: with w = 10 the second block has w - j = 2, so
            // lanes 0 and 1 count.
            vi8 inside = iota < splati(w - j);
            numAcc += inside ? numTerm : splat(0.0f);
            denAcc += inside ? denTerm : splat(0.0f);
        }
        numTotal += sum8(numAcc);
        denTotal += sum8(denAcc);
    }
    num = numTotal;
    den = denTotal;
}

// Low-pass filters and keeps every second row and column, starting with the first; an odd last one
// is dropped, so a width of 5 gives columns 0 and 2. out is resized before in is read, so they
// must be different images.
template <int R>
ALWAYS_INLINE void decimateImpl(const FloatImage& in, FloatImage& out, std::vector<float>& scratch) {
    constexpr int N = 2 * R + 1;
    const float* K = taps<R>();
    const int w = in.width, h = in.height;
    out.resize(w / 2, h / 2);
    const std::ptrdiff_t len = in.stride + 2 * R + 8;
    scratch.resize(static_cast<size_t>(len));
    float* tmp = scratch.data();
    for (int i = 0; i < out.height; ++i) {
        const float* rows[N];
        for (int k = 0; k < N; ++k) rows[k] = in.row(reflect(2 * i + k - R, h));
        for (int j = 0; j < w; j += 8) {
            vf8 a = {};
            for (int k = 0; k < N; ++k) a += splat(K[k]) * load8(rows[k] + j);
            store8(tmp + R + j, a);
        }
        for (int t = 1; t <= R; ++t) {
            tmp[R - t] = tmp[R + t];
            tmp[R + w - 1 + t] = tmp[R + w - 1 - t];
        }
        float* o = out.row(i);
        for (int j = 0; j < out.width; ++j) {
            float s = 0;
            // Index 2 * j + k is centred on column 2 * j, as the row starts R samples into tmp.
            for (int k = 0; k < N; ++k) s += K[k] * tmp[2 * j + k];
            o[j] = s;
        }
    }
}

} // namespace

SHRINKWELL_VMAF_HOT
void vifSums(const FloatImage& x, const FloatImage& y, int scale, std::vector<float>& scratch, double& num,
             double& den) {
    switch (scale) {
    case 0: vifSumsImpl<8>(x, y, scratch, num, den); break;
    case 1: vifSumsImpl<4>(x, y, scratch, num, den); break;
    case 2: vifSumsImpl<2>(x, y, scratch, num, den); break;
    default: vifSumsImpl<1>(x, y, scratch, num, den); break;
    }
}

// scale is the one being produced: the step to scale 1 filters with the same taps that vifSums
// uses at scale 1.
SHRINKWELL_VMAF_HOT
void vifDecimate(const FloatImage& in, int scale, FloatImage& out, std::vector<float>& scratch) {
    switch (scale) {
    case 1: decimateImpl<4>(in, out, scratch); break;
    case 2: decimateImpl<2>(in, out, scratch); break;
    default: decimateImpl<1>(in, out, scratch); break;
    }
}

} // namespace shrinkwell::vmaf::kernels
