/*
 * Uses Little CMS to name a profile, map single colours to linear sRGB and convert whole pictures
 * to sRGB. Profile handles close themselves at the end of their scope, while transforms are
 * deleted by hand on each path out. An empty profile has no description, but counts as sRGB in
 * both conversions. Those refuse a profile that is not RGB, since their pixel formats have three
 * colour channels.
 */
#include "platform/image/ColourProfile.h"

#include <lcms2.h>

#include <memory>

namespace shrinkwell::ColourProfile {

namespace {

struct CloseProfile {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
using Profile = std::unique_ptr<void, CloseProfile>;

// The handle is null when the data cannot be opened as a profile, so callers test it before use.
Profile open(std::span<const std::uint8_t> icc) {
    if (icc.empty()) return Profile(cmsCreate_sRGBProfile());
    return Profile(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
}

Profile linearSRGB() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    // A gamma of 1.0 makes the profile linear, and one curve serves all three channels.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    Profile p(cmsCreateRGBProfile(&d65, &primaries, curves));
    // The profile keeps its own copy of the curve. The three array entries are the same curve, so
    // it is freed once.
    cmsFreeToneCurve(linear);
    return p;
}

} // namespace

std::optional<std::string> description(std::span<const std::uint8_t> icc) {
    if (icc.empty()) return std::nullopt;
    Profile p = open(icc);
    if (!p) return std::nullopt;
    // The first call only asks for the size, which counts the closing zero: a four-letter name
    // gives 5, and 1 or less means no text.
    cmsUInt32Number size = cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (size <= 1) return std::nullopt;
    std::string text(size, '\0');
    cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", text.data(), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::vector<std::vector<double>>> toLinearSRGB(std::span<const std::uint8_t> icc,
                                                             const std::vector<std::vector<double>>& colours) {
    Profile source = open(icc);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return std::nullopt;
    Profile target = linearSRGB();
    if (!target) return std::nullopt;
    // Floating-point formats keep lcms2 unbounded, so colours outside sRGB stay outside 0-1.
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGB_DBL, target.get(), TYPE_RGB_DBL,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    if (!transform) return std::nullopt;
    std::vector<std::vector<double>> out;
    for (const auto& colour : colours) {
        // One colour with too few components fails the whole call, so a result matches the input
        // one for one. Components after the third are ignored.
        if (colour.size() < 3) {
            cmsDeleteTransform(transform);
            return std::nullopt;
        }
        double in[3] = {colour[0], colour[1], colour[2]};
        double result[3] = {0, 0, 0};
        // With an empty profile, an input of 0.5 in each channel comes out at about 0.214.
        cmsDoTransform(transform, in, result, 1);
        out.push_back({result[0], result[1], result[2]});
    }
    cmsDeleteTransform(transform);
    return out;
}

bool convertToSRGB(Bitmap& image) {
    if (image.icc.empty()) return true;
    if (image.channels != 4 || image.bitsPerComponent != 8) return false;
    Profile source = open(image.icc);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return false;
    Profile target(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_RGBA_8, target.get(), TYPE_RGBA_8,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    if (!transform) return false;
    // Source and target share one pixel layout, so each row can be converted onto itself.
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.pixels.data() + std::size_t(y) * image.rowBytes();
        cmsDoTransform(transform, row, row, cmsUInt32Number(image.width));
    }
    cmsDeleteTransform(transform);
    // An empty profile marks the picture as sRGB. Keeping the old one would make a second call
    // convert the colours again.
    image.icc.clear();
    return true;
}

} // namespace shrinkwell::ColourProfile
