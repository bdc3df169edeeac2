// Additive detail loss: a four-level wavelet decomposition of both pictures, the distorted
// detail split into what is restored from the reference and what was added, contrast masking
// of the restored part by the added part, and Minkowski pooling per band.
#include "platform/vmaf/Kernels.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::vmaf::kernels {

namespace {

// Daubechies-2 analysis filters.
constexpr float lowPass[4] = {0.482962913144690f, 0.836516303737469f, 0.224143868041857f, -0.129409522550921f};
// The low-pass taps in reverse order with every second sign flipped. They sum to zero, so a flat
// area or a constant offset leaves nothing in a band filtered with them.
constexpr float highPass[4] = {-0.129409522550921f, -0.224143868041857f, 0.836516303737469f, -0.482962913144690f};

// Wavelet edge rule: reflect at the start, repeat the edge sample at the end.
inline int admIndex(int i, int n) {
    // With n = 5, index -1 gives 1, 5 gives 4 and 6 gives 3. The index is folded once only, so the
    // overshoot must stay small against n.
    if (i < 0) return -i;
    if (i >= n) return 2 * n - 1 - i;
    return i;
}

// Contrast sensitivity weight of a band (Watson's model for luma), for a viewing distance of
// three picture heights on a 1080-line display.
double csfWeight(int scale, int orientation) {
    constexpr double a = 0.495, k = 0.466, f0 = 0.401;
    constexpr double g[4] = {1.501, 1.0, 0.534, 1.0};
    // Rows are scales and columns orientations; admSums asks for column 1 for both H and V and
    // column 2 for D. At scale 0 the weights come to about 0.0174 and 0.0059, so diagonal detail
    // counts for roughly a third as much.
    constexpr double amplitude[4][4] = {{0.62171, 0.67234, 0.72709, 0.67234},
                                        {0.34537, 0.41317, 0.49428, 0.41317},
                                        {0.18004, 0.22727, 0.28688, 0.22727},
                                        {0.091401, 0.11792, 0.15214, 0.11792}};
    const double pixelsPerDegree = 3.0 * 1080.0 * M_PI / 180.0;
    // The square of r makes q, the threshold, rise on both sides of the frequency f0 * g; the
    // weight is its inverse.
    double r = std::log10(std::pow(2.0, scale + 1) * f0 * g[orientation] / pixelsPerDegree);
    double q = 2.0 * a * std::pow(10.0, k * r * r) / amplitude[scale][orientation];
    return 1.0 / q;
}

constexpr float enhancementGainLimit = 100.0f;
// Kept squared so that the angle test can compare squares and needs no square root.
constexpr float cosSquaredOneDegree = 0.99969541350954794f;

// One level: approximation A and the detail bands H (vertical high-pass), V (horizontal
// high-pass) and D (both), each ceil(w/2) x ceil(h/2).
inline void dwt(const FloatImage& in, FloatImage& A, FloatImage& H, FloatImage& V, FloatImage& D,
                std::vector<float>& scratch) {
    const int w = in.width, h = in.height;
    const int w2 = (w + 1) / 2, h2 = (h + 1) / 2;
    A.resize(w2, h2);
    H.resize(w2, h2);
    V.resize(w2, h2);
    D.resize(w2, h2);
    scratch.resize(static_cast<size_t>(2 * (w + 4)));
    float* lo = scratch.data(); // lo[e] holds input column e - 1
    float* hi = lo + w + 4;
    // Output row i filters input rows 2i - 1 to 2i + 2. With h = 5 the last one, i = 2, wants rows
    // 3 to 6 and gets 3, 4, 4, 3.
    for (int i = 0; i < h2; ++i) {
        const float* r0 = in.row(admIndex(2 * i - 1, h));
        const float* r1 = in.row(2 * i);
        const float* r2 = in.row(admIndex(2 * i + 1, h));
        const float* r3 = in.row(admIndex(2 * i + 2, h));
        for (int j = 0; j < w; ++j) {
            lo[j + 1] = lowPass[0] * r0[j] + lowPass[1] * r1[j] + lowPass[2] * r2[j] + lowPass[3] * r3[j];
            hi[j + 1] = highPass[0] * r0[j] + highPass[1] * r1[j] + highPass[2] * r2[j] + highPass[3] * r3[j];
        }
        // Pads columns -1, w and w + 1 by the same rule as admIndex, so the horizontal loop needs
        // no edge cases. It reads row[2], so w must be at least 2.
        for (float* row : {lo, hi}) {
            row[0] = row[2];
            row[w + 1] = row[w];
            row[w + 2] = row[w - 1];
        }
        float* a = A.row(i);
        float* v = V.row(i);
        float* hb = H.row(i);
        float* d = D.row(i);
        for (int j = 0; j < w2; ++j) {
            // As lo[0] is column -1, the four taps start at column 2j - 1, the same phase as the
            // rows.
            const float* l = lo + 2 * j;
            const float* u = hi + 2 * j;
            a[j] = lowPass[0] * l[0] + lowPass[1] * l[1] + lowPass[2] * l[2] + lowPass[3] * l[3];
            v[j] = highPass[0] * l[0] + highPass[1] * l[1] + highPass[2] * l[2] + highPass[3] * l[3];
            hb[j] = lowPass[0] * u[0] + lowPass[1] * u[1] + lowPass[2] * u[2] + lowPass[3] * u[3];
            d[j] = highPass[0] * u[0] + highPass[1] * u[1] + highPass[2] * u[2] + highPass[3] * u[3];
        }
    }
}

} // namespace

// Each level filters both pictures, splits and masks the distorted detail, pools it, then hands
// the approximations on as the next level's input. A side of 34 shrinks to 17, 9, 5 and 3 samples,
// still enough for the edge handling.
SHRINKWELL_VMAF_HOT
AdmSums admSums(const FloatImage& reference, const FloatImage& distorted, std::vector<FloatImage>& work,
                std::vector<float>& scratch) {
    // work: [0..1] inputs of the level (ref, dis) after the first, [2..9] bands, [10] mask sum,
    // [11] neighbourhood sums.
    work.resize(12);
    AdmSums sums;
    const FloatImage* ref = &reference;
    const FloatImage* dis = &distorted;
    for (int level = 0; level < 4; ++level) {
        // These refer to elements of work, so work must not be resized inside the loop.
        FloatImage& refA = work[2];
        FloatImage& disA = work[3];
        FloatImage &oh = work[4], &ov = work[5], &od = work[6];
        FloatImage &th = work[7], &tv = work[8], &td = work[9];
        FloatImage& mask = work[10];
        FloatImage& box = work[11];
        dwt(*ref, refA, oh, ov, od, scratch);
        dwt(*dis, disA, th, tv, td, scratch);
        const int w = refA.width, h = refA.height;
        mask.resize(w, h);
        box.resize(w, h);

        const float cHV = static_cast<float>(csfWeight(level, 1));
        const float cD = static_cast<float>(csfWeight(level, 2));
        // Leaves about a tenth of the band out of the pooling on each side: w = 960 gives left =
        // 95 and columns 95 to 864.
        const int left = static_cast<int>(0.1 * w - 0.5);
        const int top = static_cast<int>(0.1 * h - 0.5);
        const int x0 = std::max(left, 0), x1 = std::min(w - left, w);
        const int y0 = std::max(top, 0), y1 = std::min(h - top, h);

        // Decoupling, CSF and the masking source over the whole band; the CSF-weighted
        // reference's cubes over the pooling region.
        double denH = 0, denV = 0, denD = 0;
        // Rows and columns outside the pooling region are processed too, because the masking sums
        // near its border read them.
        for (int i = 0; i < h; ++i) {
            const float *pOh = oh.row(i), *pOv = ov.row(i), *pOd = od.row(i);
            float *pTh = th.row(i), *pTv = tv.row(i), *pTd = td.row(i);
            float* m = mask.row(i);
            for (int j = 0; j < w; ++j) {
                const float oH = pOh[j], oV = pOv[j], oD = pOd[j];
                const float tH = pTh[j], tV = pTv[j], tD = pTd[j];
                // The share of the reference detail that survives, held to 0..1. With o = 4, t = 3
                // restores 3 and adds nothing, t = 6 restores 4 and adds 2, and t = -2 restores 0
                // and adds -2. The quotient of a zero o is replaced by 1, which still restores 0.
                float kH = tH / oH, kV = tV / oV, kD = tD / oD;
                kH = oH == 0.0f ? 1.0f : std::clamp(kH, 0.0f, 1.0f);
                kV = oV == 0.0f ? 1.0f : std::clamp(kV, 0.0f, 1.0f);
                kD = oD == 0.0f ? 1.0f : std::clamp(kD, 0.0f, 1.0f);
                float rH = kH * oH, rV = kV * oV, rD = kD * oD;
                const float dot = oH * tH + oV * tV;
                // True when the (H, V) vectors of both pictures lie within one degree of each
                // other. Squaring loses the sign, so dot >= 0 is needed to turn down opposite
                // directions.
                const bool aligned =
                    dot >= 0.0f && dot * dot >= cosSquaredOneDegree * (oH * oH + oV * oV) * (tH * tH + tV * tV);
                // Where the directions agree, stronger contrast counts as restored, not added, up
                // to 100 times r: r = 4 and t = 6 gives 6. A negative r mirrors this with max, and
                // a zero r stays zero.
                auto enhance = [&](float r, float t) {
                    float up = std::min(r * enhancementGainLimit, t);
                    float down = std::max(r * enhancementGainLimit, t);
                    float e = r > 0.0f ? up : (r < 0.0f ? down : r);
                    return aligned ? e : r;
                };
                rH = enhance(rH, tH);
                rV = enhance(rV, tV);
                rD = enhance(rD, tD);
                // One mask serves all three bands: the weighted magnitude of whatever was not
                // restored.
                m[j] = cHV * (std::fabs(tH - rH) + std::fabs(tV - rV)) + cD * std::fabs(tD - rD);
                // The distorted bands are overwritten with the weighted restored part, which the
                // pooling loop reads later; tH, tV and tD were copied out before.
                pTh[j] = std::fabs(cHV * rH);
                pTv[j] = std::fabs(cHV * rV);
                pTd[j] = std::fabs(cD * rD);
            }
            if (i < y0 || i >= y1) continue;
            // Each row is summed in float and then added to a double, so rounding errors do not
            // build up over the whole picture.
            float sH = 0, sV = 0, sD = 0;
            for (int j = x0; j < x1; ++j) {
                float a = std::fabs(cHV * pOh[j]), b = std::fabs(cHV * pOv[j]), c = std::fabs(cD * pOd[j]);
                sH += a * a * a;
                sV += b * b * b;
                sD += c * c * c;
            }
            denH += sH;
            denV += sV;
            denD += sD;
        }

        // 3x3 neighbourhood sums of the masking source, horizontal part first.
        for (int i = 0; i < h; ++i) {
            const float* m = mask.row(i);
            float* b = box.row(i);
            // The left edge reflects and the right edge repeats, as in admIndex.
            b[0] = m[1] + m[0] + m[1];
            for (int j = 1; j < w - 1; ++j) b[j] = m[j - 1] + m[j] + m[j + 1];
            b[w - 1] = m[w - 2] + m[w - 1] + m[w - 1];
        }

        double numH = 0, numV = 0, numD = 0;
        for (int i = y0; i < y1; ++i) {
            const float* above = box.row(admIndex(i - 1, h));
            const float* here = box.row(i);
            const float* below = box.row(admIndex(i + 1, h));
            const float* m = mask.row(i);
            const float *rH = th.row(i), *rV = tv.row(i), *rD = td.row(i);
            float sH = 0, sV = 0, sD = 0;
            for (int j = x0; j < x1; ++j) {
                // The centre is in the 3x3 sum and added once more, so it weighs 1/15 and each
                // neighbour 1/30. A uniform mask of 3 gives (27 + 3) / 30 = 1.
                const float threshold = (above[j] + here[j] + below[j] + m[j]) * (1.0f / 30.0f);
                // Restored detail below the threshold counts as zero; without the max its cube
                // would be subtracted from the sum.
                float a = std::max(rH[j] - threshold, 0.0f);
                float b = std::max(rV[j] - threshold, 0.0f);
                float c = std::max(rD[j] - threshold, 0.0f);
                sH += a * a * a;
                sV += b * b * b;
                sD += c * c * c;
            }
            numH += sH;
            numV += sV;
            numD += sD;
        }

        const double area = static_cast<double>(x1 - x0) * (y1 - y0);
        // Added to both sums, this keeps the denominator above zero for flat pictures, whose ratio
        // then comes out as 1. A 770 x 434 region gives about 21.9 per band.
        const double floorTerm = std::cbrt(area / 32.0);
        sums.num[level] = std::cbrt(numH) + std::cbrt(numV) + std::cbrt(numD) + 3 * floorTerm;
        sums.den[level] = std::cbrt(denH) + std::cbrt(denV) + std::cbrt(denD) + 3 * floorTerm;

        // Swapping passes the approximations on without a copy and keeps each level's input apart
        // from its output, which dwt needs because it reads input rows after writing output rows.
        std::swap(work[0], refA);
        std::swap(work[1], disA);
        ref = &work[0];
        dis = &work[1];
    }
    return sums;
}

} // namespace shrinkwell::vmaf::kernels
