// Agreement with the published reference numbers on clips regenerated the documented way.
#include "platform/vmaf/VmafComparison.h"
#include "platform/vmaf/VmafModel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::vmaf;
using namespace shrinkwell::test;

namespace {

// One row of the measurement table. The reference and distorted strings serve both as names for
// clip() and as keys into digests, so a new row needs a branch in the one and an entry in the
// other: digests.at throws on a missing key. The name becomes the suffix of the test's name.
struct Clip {
    const char* name;
    const char* reference;
    const char* distorted;
    // Reference tool: pooled means (v0.6.1, 4K model, v0.6.1 with subsample 5) and feature means.
    double mean, uhdMean, subsampledMean;
    double adm2, motion2, vif0, vif1, vif2, vif3;
};

// GoogleTest finds this by argument-dependent lookup and prints the clip's name for a parameter
// instead of dumping the struct's bytes.
void PrintTo(const Clip& clip, std::ostream* os) { *os << clip.name; }

// Values follow the field order of Clip. The subsampled mean needs its own measurement because it
// can lie far from the full one: 83.44 against 72.49 for m_crf32.
const Clip clips[] = {
    {"t_crf23", "t_ref", "t_crf23", 97.781864, 99.549297, 97.627817, 0.992181, 2.002375, 0.895550, 0.987679, 0.993964, 0.996479},
    {"t_crf38", "t_ref", "t_crf38", 81.517629, 87.321822, 81.838645, 0.948028, 2.002375, 0.667185, 0.884487, 0.926798, 0.950356},
    {"m_crf32", "m_ref", "m_crf32", 72.490313, 80.147753, 83.442100, 0.903314, 1.158069, 0.657972, 0.900463, 0.940088, 0.961831},
    {"h_crf30", "h_ref", "h_crf30", 93.239981, 96.000411, 92.465912, 0.977083, 2.028302, 0.795925, 0.962737, 0.980949, 0.989275},
};

// Decoded-frame digests of the documented clips; another encoder build makes other clips.
const std::map<std::string, std::string> digests = {
    {"t_ref", "3bc0dd25bed0e419101c1f512a3aaca7"},   {"t_crf23", "d6737bb9ec697d54bf514f319eb69f9e"},
    {"t_crf38", "87bb20ed0030722b5ba90e1e358b5103"}, {"m_ref", "423a05227a653455e7264780ff4059a8"},
    {"m_crf32", "cd6be92ef55d8c5b224689c4b7d582ec"}, {"h_ref", "1337775337341087528acdeb67495d3a"},
    {"h_crf30", "8ae2d6cc2dd2311007f147232600dbc2"},
};

// The clips of the reference measurements. References are kept losslessly (FFV1) instead of as
// raw frames to keep the cache small; the digests prove the pictures are the same.
fs::path clip(const std::string& name) {
    // Threading is pinned because x265 otherwise picks its frame threads from the core count,
    // which can change the encoded pictures and with them the digests.
    const std::vector<std::string> x265{"-x265-params", "pools=none:frame-threads=1:log-level=error"};
    // Makes the source first through clip(), which goes one level deep since the "_ref" names
    // return directly. An empty source path is passed on, so a missing reference also leaves its
    // copy missing.
    auto encode = [&](const std::string& source, const std::string& crf, std::vector<std::string> extra = {}) {
        fs::path ref = clip(source);
        if (ref.empty()) return fs::path();
        std::vector<std::string> args{"-i", ref.string(), "-c:v", "libx265", "-preset", "medium", "-crf", crf};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), x265.begin(), x265.end());
        return generatedMedia("vmaf-" + name + ".mkv", args);
    };
    if (name == "t_ref")
        return generatedMedia("vmaf-t_ref.mkv", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2",
                                                 "-pix_fmt", "yuv420p", "-c:v", "ffv1"});
    // The mandelbrot source never ends by itself, so the frame limit stops it: 50 frames at 25 a
    // second, as long as t_ref.
    if (name == "m_ref")
        return generatedMedia("vmaf-m_ref.mkv", {"-f", "lavfi", "-i", "mandelbrot=size=960x540:rate=25", "-frames:v",
                                                 "50", "-pix_fmt", "yuv420p", "-c:v", "ffv1"});
    if (name == "h_ref")
        return generatedMedia("vmaf-h_ref.mkv", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=1",
                                                 "-pix_fmt", "yuv420p10le", "-c:v", "ffv1"});
    if (name == "t_crf23") return encode("t_ref", "23");
    if (name == "t_crf38") return encode("t_ref", "38");
    if (name == "m_crf32") return encode("m_ref", "32");
    if (name == "h_crf30") return encode("h_ref", "30", {"-pix_fmt", "yuv420p10le"});
    // An unknown name gives the same empty path that the test takes as a clip that could not be
    // made.
    return {};
}

// Hashes the decoded pictures, not the file's bytes, so container differences do not matter. The
// result is kept beside the clip, and an existing .md5 file is read without decoding again.
// Failure gives an empty string, which equals no entry in digests and so leads to a skip.
std::string digest(const fs::path& file) {
    fs::path out = file.string() + ".md5";
    if (!fs::exists(out) &&
        runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-f", "md5", out.string()}) != 0)
        return {};
    std::string text = readFile(out);
    // The text has the form "MD5=" and 32 hex digits; taking exactly 32 characters after the
    // marker drops the line end.
    auto at = text.find("MD5=");
    return at == std::string::npos ? std::string() : text.substr(at + 4, 32);
}

class Accuracy : public ::testing::TestWithParam<Clip> {};

TEST_P(Accuracy, MatchesReferenceMeasurements) {
    const Clip& c = GetParam();
    fs::path ref = clip(c.reference), dis = clip(c.distorted);
    if (ref.empty() || dis.empty()) GTEST_SKIP() << "ffmpeg with libx265 is needed to make the reference clips.";
    // Must come before any scoring: the expected numbers hold only for these exact pictures, so
    // other pictures mean a skip, not a failure.
    if (digest(ref) != digests.at(c.reference) || digest(dis) != digests.at(c.distorted))
        GTEST_SKIP() << "The regenerated clips differ from the measured ones (another FFmpeg or x265 build).";

    const VmafModel hd = VmafModel::load(vmafModelsDir() / "vmaf_v0.6.1.json");
    const VmafModel uhd = VmafModel::load(vmafModelsDir() / "vmaf_4k_v0.6.1.json");
    ComparisonOptions options;
    options.reference = ref;
    options.distorted = dis;
    options.pixelFormat = ""; // compare at the clips' own bit depth
    options.threads = 2;

    // Plain arithmetic mean over the scored frames. With no frames it would be 0/0, which is why
    // the first result is asserted to be non-empty before its mean is taken.
    auto meanOf = [](const ComparisonResult& r, auto value) {
        double sum = 0;
        for (auto& f : r.frames) sum += value(f);
        return sum / static_cast<double>(r.frames.size());
    };
    auto vmafMean = [&](const ComparisonResult& r) { return meanOf(r, [](const FrameScore& f) { return f.vmaf; }); };

    ComparisonResult all = compareVideos(options, hd, {});
    ASSERT_FALSE(all.frames.empty());
    EXPECT_NEAR(vmafMean(all), c.mean, 0.3);
    const std::pair<Feature, double> features[] = {
        {Feature::adm2, c.adm2}, {Feature::motion2, c.motion2}, {Feature::vifScale0, c.vif0},
        {Feature::vifScale1, c.vif1}, {Feature::vifScale2, c.vif2}, {Feature::vifScale3, c.vif3}};
    for (auto [feature, expected] : features) {
        double got = meanOf(all, [feature](const FrameScore& f) { return f.features[static_cast<size_t>(feature)]; });
        // The tolerance is one percent of the expected value, so small features are held as
        // tightly as large ones: about 0.0095 for an adm2 of 0.948.
        EXPECT_NEAR(got, expected, 0.01 * expected) << logName(feature);
    }

    EXPECT_NEAR(vmafMean(compareVideos(options, uhd, {})), c.uhdMean, 0.3);
    // Changes the options shared by the runs above, so it has to stay after them; they need the
    // full frame set.
    options.subsample = 5;
    ComparisonResult sub = compareVideos(options, hd, {});
    // Frame 0 is scored and then every fifth, so the count rounds up: 50 frames give 54 / 5 = 10,
    // and 51 would give 11.
    EXPECT_EQ(sub.frames.size(), (all.frames.size() + 4) / 5);
    EXPECT_NEAR(vmafMean(sub), c.subsampledMean, 0.3);
}

// The suffix may hold only letters, digits and underscores and must be unique, which binds the
// names in the clips table.
INSTANTIATE_TEST_SUITE_P(ReferenceClips, Accuracy, ::testing::ValuesIn(clips),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
