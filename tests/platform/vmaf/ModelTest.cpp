/*
 * Checks how a VMAF model is parsed, found on disk and evaluated, and how per-frame scores are
 * pooled into one figure. Feature vectors go into predict, first against fixed values for two
 * shipped models and then against a one-vector model whose result can be worked out by hand. The
 * text of that small model is also altered to make parse refuse it, and it stands in for a real
 * file in the folder test. That test changes an environment variable of the whole process, so
 * nothing else may search for models while it runs.
 */
#include "platform/vmaf/VmafModel.h"
#include "platform/vmaf/VmafScorer.h"
#include "runtime/Error.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::vmaf;
using namespace shrinkwell::test;

namespace {

// Places each value by its Feature index rather than by position, so the tests stay right if the
// order of the enum changes. The braces zero the array first.
FeatureVector features(double adm2, double motion2, double vif0, double vif1, double vif2, double vif3) {
    FeatureVector f{};
    f[static_cast<size_t>(Feature::adm2)] = adm2;
    f[static_cast<size_t>(Feature::motion2)] = motion2;
    f[static_cast<size_t>(Feature::vifScale0)] = vif0;
    f[static_cast<size_t>(Feature::vifScale1)] = vif1;
    f[static_cast<size_t>(Feature::vifScale2)] = vif2;
    f[static_cast<size_t>(Feature::vifScale3)] = vif3;
    return f;
}

TEST(VmafModel, PredictsTheReferenceValuesOfTheShippedModels) {
    const fs::path dir = vmafModelsDir();
    VmafModel hd = VmafModel::load(dir / "vmaf_v0.6.1.json");
    // The transform is switched on in a copy, and the loop below then checks both objects, so the
    // copy must not share that setting with hd.
    VmafModel transformed = hd;
    transformed.enableTransform();
    VmafModel uhd = VmafModel::load(dir / "vmaf_4k_v0.6.1.json");
    struct Case {
        FeatureVector f;
        double hd, transformed, uhd;
    };
    // The first row is an undistorted still picture: the plain model stops at about 97.43, while
    // the transformed and the 4K model both reach 100.
    const Case cases[] = {
        {features(1, 0, 1, 1, 1, 1), 97.4280426426, 100, 100},
        {features(0.95, 4, 0.7, 0.9, 0.95, 0.97), 86.8574111099, 98.4510308727, 90.5282291225},
        {features(0.8, 1.0, 0.3, 0.6, 0.7, 0.8), 36.6383723778, 55.4928363125, 55.3959529671},
        {features(0.5, 10, 0.1, 0.2, 0.3, 0.4), 0.4000933627, 2.3963544661, 28.7758874694},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(hd.predict(c.f), c.hd, 1e-6);
        EXPECT_NEAR(transformed.predict(c.f), c.transformed, 1e-6);
        EXPECT_NEAR(uhd.predict(c.f), c.uhd, 1e-6);
    }
}

// A one-vector model small enough to check by hand.
std::string tinyModel(const std::string& extra = "", const std::string& sv = "2 1:0.5 3:1") {
    // The extra text lands right after score_clip, so it has to begin with a comma. In a raw
    // string \n stays a backslash and an n, which is the JSON escape that becomes a line break
    // once the document is parsed. The sv line is a coefficient followed by index:value pairs
    // counted from 1, so "2 1:0.5 3:1" weighs the vector (0.5, 0, 1) by 2.
    return R"({"model_dict": {"model_type": "LIBSVMNUSVR", "norm_type": "none",
        "feature_names": ["VMAF_integer_feature_adm2_score", "VMAF_feature_motion2_score",
                          "VMAF_integer_feature_vif_scale0_score"],
        "score_clip": [0.0, 1.5])" + extra + R"(,
        "model": "svm_type nu_svr\nkernel_type rbf\ngamma 0.5\nnr_class 2\ntotal_sv 1\nrho 0.25\nSV\n)" + sv + R"(\n"}})";
}

TEST(VmafModel, EvaluatesKernelWithOmittedEntriesAsZeroAndClips) {
    VmafModel m = VmafModel::parse(tinyModel(), "test");
    // z = (adm2, motion2, vif0) = (0.5, 2, 1); SV (0.5, 0, 1): distance 4.
    EXPECT_NEAR(m.predict(features(0.5, 2, 1, 0, 0, 0)), 2 * std::exp(-0.5 * 4) - 0.25, 1e-12);
    // Here the features equal the support vector, so the distance is 0, the kernel is 1 and the
    // sum is 2 * 1 - 0.25 = 1.75, above the upper limit of score_clip.
    EXPECT_DOUBLE_EQ(m.predict(features(0.5, 0, 1, 0, 0, 0)), 1.5); // 1.75 clipped
}

TEST(VmafModel, RejectsModelsItCannotEvaluate) {
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "not a JSON document"},
        {R"({"param_dict": {}})", "no model dictionary"},
        {tinyModel(R"(, "feature_opts_dicts": [{}])"), "feature options"},
        {tinyModel("", "2 1:0.5 7:1"), "malformed entry"},
        {tinyModel("", "2 1:0.5 x"), "malformed entry"},
        {std::string(R"({"model_dict": {"model_type": "LIBSVMNUSVR", "feature_names": ["VMAF_feature_psnr_y"]}})"),
         "unknown feature"},
        {std::string(R"({"model_dict": {"model_type": "BOOTSTRAP_LIBSVMNUSVR", "feature_names": []}})"),
         "not a plain nu-SVR"},
    };
    // Each text must fail with an Error that carries both the name given to parse and the reason
    // for that case. An entry "7:1" is refused because the small model has only three features.
    for (auto& [text, why] : cases) {
        try {
            VmafModel::parse(text, "\u201Cm.json\u201D");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("\u201Cm.json\u201D cannot be used"), std::string::npos) << message;
            EXPECT_NE(message.find(why), std::string::npos) << message;
        }
    }
}

TEST(VmafModel, FindsModelsInTheConfiguredFolderAndSaysWhereItLooked) {
    TempDir dir;
    writeFile(dir / "vmaf_v0.6.1.json", tinyModel());
    // The variable is set for the whole process and is read by the search, so it has to be in
    // place before the calls below and removed at the end.
    setenv("SHRINKWELL_VMAF_MODELS", dir.path().c_str(), 1);
    EXPECT_EQ(findModelFile("vmaf_v0.6.1"), dir / "vmaf_v0.6.1.json");
    auto folders = modelSearchFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), dir.path());
    EXPECT_EQ(folders.back(), fs::path("/usr/local/share/vmaf"));
    // A machine with the 4K model installed in a system folder would rightly find it there, so the
    // failure can be tested only where both folders lack it.
    if (!fs::exists("/usr/share/vmaf/vmaf_4k_v0.6.1.json") && !fs::exists("/usr/local/share/vmaf/vmaf_4k_v0.6.1.json")) {
        try {
            findModelFile("vmaf_4k_v0.6.1");
            ADD_FAILURE() << "found a model that is not there";
        } catch (const Error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("\u201Cvmaf_4k_v0.6.1.json\u201D was not found"), std::string::npos) << message;
            EXPECT_NE(message.find(dir.path().string()), std::string::npos) << message;
            EXPECT_NE(message.find("/usr/share/vmaf"), std::string::npos) << message;
        }
    }
    // Must come before the last check, which looks at the search order without the configured
    // folder.
    unsetenv("SHRINKWELL_VMAF_MODELS");
    // Without the variable the data folder comes first.
    EXPECT_NE(modelSearchFolders().front(), dir.path());
}

TEST(VmafPooling, MinMaxMeanAndShiftedHarmonicMean) {
    PooledMetric p = pool({1, 3});
    EXPECT_DOUBLE_EQ(p.min, 1);
    EXPECT_DOUBLE_EQ(p.max, 3);
    EXPECT_DOUBLE_EQ(p.mean, 2);
    // Each score is raised by 1 before the reciprocals are averaged, and the 1 is taken off again:
    // 2 / (1/2 + 1/4) = 8/3, less 1 gives 5/3. The shift is what lets a score of 0 be pooled
    // without dividing by zero, as the next case shows.
    EXPECT_DOUBLE_EQ(p.harmonicMean, 2.0 / (1.0 / 2 + 1.0 / 4) - 1); // 5/3
    PooledMetric zero = pool({0, 0});
    EXPECT_DOUBLE_EQ(zero.harmonicMean, 0);
    // An empty list has to give 0 rather than the not-a-number that 0 / 0 would.
    PooledMetric none = pool({});
    EXPECT_DOUBLE_EQ(none.mean, 0);
}

} // namespace
