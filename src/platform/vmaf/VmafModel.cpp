/*
 * Turns the JSON text of a model into a support-vector regression and evaluates it on one frame's
 * features. load hands the text to parse, which fixes the feature order first because the lengths
 * of the scaling lists and the support vectors are checked against it. predict walks that same
 * order and leaves the model unchanged. The functions at the end turn a model name into a path by
 * trying a list of folders in turn.
 */
#include "platform/vmaf/VmafModel.h"

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Utf8.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::vmaf {

std::string_view logName(Feature feature) {
    switch (feature) {
    case Feature::adm2: return "integer_adm2";
    case Feature::vifScale0: return "integer_vif_scale0";
    case Feature::vifScale1: return "integer_vif_scale1";
    case Feature::vifScale2: return "integer_vif_scale2";
    case Feature::vifScale3: return "integer_vif_scale3";
    case Feature::motion2: return "integer_motion2";
    }
    return "";
}

namespace {

// Feature names of model files, fixed-point and floating-point spellings alike.
std::optional<Feature> featureNamed(std::string_view name) {
    static const std::pair<std::string_view, Feature> names[] = {
        {"adm2_score", Feature::adm2},
        {"motion2_score", Feature::motion2},
        {"vif_scale0_score", Feature::vifScale0},
        {"vif_scale1_score", Feature::vifScale1},
        {"vif_scale2_score", Feature::vifScale2},
        {"vif_scale3_score", Feature::vifScale3},
    };
    // Neither prefix begins with the other, so their order does not matter:
    // "VMAF_integer_feature_adm2_score" and "VMAF_feature_adm2_score" both leave "adm2_score". The
    // rest must match a table entry whole.
    for (std::string_view prefix : {"VMAF_integer_feature_", "VMAF_feature_"}) {
        if (!name.starts_with(prefix)) continue;
        auto rest = name.substr(prefix.size());
        for (auto& [suffix, feature] : names)
            if (rest == suffix) return feature;
    }
    return std::nullopt;
}

// Carries just the reason, worded to follow "cannot be used: "; parse catches it and throws the
// full message with the model's origin.
class Unusable : public Error {
public:
    using Error::Error;
};

// Returns exactly count numbers or throws, so callers may index the result up to count - 1 without
// a further check.
std::vector<double> numbers(const Json& dict, const char* key, size_t count) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_array() || it->size() != count)
        throw Unusable(std::string("its \u201C") + key + "\u201D list is missing or has the wrong length");
    std::vector<double> out;
    for (auto& v : *it) {
        if (!v.is_number()) throw Unusable(std::string("its \u201C") + key + "\u201D list holds a non-number");
        out.push_back(v.get<double>());
    }
    return out;
}

// Accepts the JSON value true and the string "true"; anything else, such as 1 or "True", counts as
// false.
bool truthy(const Json& v) {
    return (v.is_boolean() && v.get<bool>()) || (v.is_string() && v.get<std::string>() == "true");
}

} // namespace

VmafModel VmafModel::parse(std::string_view text, const std::string& origin) {
    auto fail = [&](const std::string& why) -> Error {
        return Error("The VMAF model " + origin + " cannot be used: " + why +
                     ". Replace it with an unmodified model file.");
    };
    auto doc = parseJson(text);
    if (!doc || !doc->is_object()) throw fail("it is not a JSON document");
    auto dictIt = doc->find("model_dict");
    if (dictIt == doc->end() || !dictIt->is_object()) throw fail("it has no model dictionary");
    const Json& dict = *dictIt;
    VmafModel m;
    try {
        auto type = json::optional<std::string>(dict, "model_type");
        if (type != "LIBSVMNUSVR") throw Unusable("its model type is not a plain nu-SVR");

        auto names = dict.find("feature_names");
        if (names == dict.end() || !names->is_array() || names->empty())
            throw Unusable("it lists no features");
        for (auto& n : *names) {
            auto feature = n.is_string() ? featureNamed(n.get<std::string>()) : std::nullopt;
            if (!feature) throw Unusable("it asks for the unknown feature " + dumpJson(n));
            m.featureOrder_.push_back(*feature);
        }
        if (dict.contains("feature_opts_dicts"))
            throw Unusable("it changes feature options, which this scorer does not support");
        const size_t n = m.featureOrder_.size();

        auto norm = json::optional<std::string>(dict, "norm_type").value_or("none");
        if (norm == "linear_rescale") {
            m.normalise_ = true;
            // One entry more than there are features: with six features each list needs seven, and
            // feature j uses entry j + 1.
            m.slopes_ = numbers(dict, "slopes", n + 1);
            m.intercepts_ = numbers(dict, "intercepts", n + 1);
            // predict divides by this slope.
            if (m.slopes_[0] == 0) throw Unusable("its output slope is zero");
        } else if (norm != "none") {
            throw Unusable("its normalisation \u201C" + norm + "\u201D is unknown");
        }

        if (auto clip = dict.find("score_clip"); clip != dict.end() && !clip->is_null()) {
            auto v = numbers(dict, "score_clip", 2);
            m.clip_ = std::array<double, 2>{v[0], v[1]};
        }
        // Read even when disabled, because enableTransform can switch it on later. A coefficient
        // that is absent or not a number stays unset and adds nothing.
        if (auto t = dict.find("score_transform"); t != dict.end() && t->is_object()) {
            m.hasTransform_ = true;
            m.transformEnabled_ = t->contains("enabled") && truthy((*t)["enabled"]);
            const char* keys[] = {"p0", "p1", "p2"};
            for (int i = 0; i < 3; ++i)
                if (auto p = t->find(keys[i]); p != t->end() && p->is_number()) m.polynomial_[i] = p->get<double>();
            m.outAtLeastIn_ = t->contains("out_gte_in") && truthy((*t)["out_gte_in"]);
            m.outAtMostIn_ = t->contains("out_lte_in") && truthy((*t)["out_lte_in"]);
            if (t->contains("knots")) throw Unusable("its score transform uses knots, which this scorer does not support");
        }

        // The support vectors come as libsvm model text.
        auto svm = json::required<std::string>(dict, "model");
        std::istringstream lines(svm);
        std::string line;
        bool inVectors = false;
        bool haveGamma = false, haveRho = false, rbf = false;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream in(line);
            if (!inVectors) {
                std::string key;
                in >> key;
                // The flags record whether a number was really read, so "gamma" with no value
                // after it is refused below like a missing line.
                if (key == "SV") inVectors = true;
                else if (key == "kernel_type") { std::string k; in >> k; rbf = k == "rbf"; }
                else if (key == "gamma") haveGamma = static_cast<bool>(in >> m.gamma_);
                else if (key == "rho") haveRho = static_cast<bool>(in >> m.rho_);
                continue;
            }
            // Entries are sparse, so the values start at zero. With six features, "0.5 1:0.2 3:-1"
            // gives the coefficient 0.5 and the values 0.2, 0, -1, 0, 0, 0.
            SupportVector sv{0, std::vector<double>(n, 0.0)};
            if (!(in >> sv.coefficient)) continue; // blank line
            std::string pair;
            while (in >> pair) {
                auto colon = pair.find(':');
                char* end = nullptr;
                // Indexes count from 1. strtol must stop exactly at the colon, which rejects "x:1"
                // and "1a:2"; the range test rejects "0:1" and, with six features, "7:1", and so
                // keeps the write below inside values.
                long index = colon == std::string::npos ? 0 : std::strtol(pair.c_str(), &end, 10);
                if (colon == std::string::npos || end != pair.c_str() + colon || index < 1 ||
                    static_cast<size_t>(index) > n)
                    throw Unusable("a support vector has the malformed entry \u201C" + pair + "\u201D");
                sv.values[static_cast<size_t>(index - 1)] = std::strtod(pair.c_str() + colon + 1, nullptr);
            }
            m.supportVectors_.push_back(std::move(sv));
        }
        if (!rbf) throw Unusable("its kernel is not RBF");
        if (!haveGamma || !haveRho) throw Unusable("its SVM header lacks gamma or rho");
        if (m.supportVectors_.empty()) throw Unusable("it has no support vectors");
    } catch (const Unusable& e) {
        throw fail(e.what());
    } catch (const JsonFormatError& e) {
        throw fail("a field is missing or of the wrong type");
    }
    return m;
}

VmafModel VmafModel::load(const fs::path& file) {
    UninheritedInput in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad())
        throw Error("The VMAF model file \u201C" + displayPath(file) +
                    "\u201D cannot be read. Check that it exists and is readable.");
    return parse(text.str(), "\u201C" + displayPath(file) + "\u201D");
}

double VmafModel::predict(const FeatureVector& features) const {
    const size_t n = featureOrder_.size();
    double z[featureCount * 2];
    for (size_t j = 0; j < n; ++j) {
        double f = features[static_cast<size_t>(featureOrder_[j])];
        z[j] = normalise_ ? slopes_[j + 1] * f + intercepts_[j + 1] : f;
    }
    double s = 0;
    for (auto& sv : supportVectors_) {
        double d2 = 0;
        for (size_t j = 0; j < n; ++j) {
            double d = z[j] - sv.values[j];
            d2 += d * d;
        }
        // A vector equal to z adds its whole coefficient, since exp(0) is 1; with a positive gamma
        // the share shrinks as the distance grows.
        s += sv.coefficient * std::exp(-gamma_ * d2);
    }
    s -= rho_;
    // Inverts the output scaling: with slope 0.01 and intercept 0.1, s = 0.9 becomes (0.9 - 0.1) /
    // 0.01 = 80.
    double p = normalise_ ? (s - intercepts_[0]) / slopes_[0] : s;
    // With p = 50 and coefficients 1, 0.5 and 0.01, y is 1 + 25 + 25 = 51. outAtLeastIn_ keeps 51,
    // outAtMostIn_ brings it back to 50. Both compare with the score before the transform, so p is
    // replaced last.
    if (transformEnabled_) {
        double y = 0;
        if (polynomial_[0]) y += *polynomial_[0];
        if (polynomial_[1]) y += *polynomial_[1] * p;
        if (polynomial_[2]) y += *polynomial_[2] * p * p;
        if (outAtLeastIn_) y = std::max(y, p);
        if (outAtMostIn_) y = std::min(y, p);
        p = y;
    }
    // Clipping comes last so that the transformed score is bounded too.
    if (clip_) p = std::clamp(p, (*clip_)[0], (*clip_)[1]);
    return p;
}

bool isKnownModelName(std::string_view name) { return name == hdModelName || name == uhdModelName; }

std::vector<fs::path> modelSearchFolders() {
    std::vector<fs::path> folders;
    auto add = [&](const fs::path& p) {
        if (p.empty()) return;
        // Compares spellings after a lexical clean-up without touching the disk, so "/a/b/../c"
        // and "/a/c" count once, at the earlier place; links are not resolved.
        auto normal = p.lexically_normal();
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) folders.push_back(normal);
    };
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("SHRINKWELL_VMAF_MODELS"); env && *env) {
        add(env);
    } else {
        // The tool folder is <prefix>/libexec/shrinkwell; the data folder is <prefix>/share/shrinkwell.
        std::error_code ec;
        // Three steps up lead from the program file to the prefix: /opt/x/libexec/shrinkwell/tool
        // gives /opt/x. If the link cannot be read, this folder is left out and the search goes
        // on.
        auto exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) add(exe.parent_path().parent_path().parent_path() / "share/shrinkwell/vmaf");
#ifdef SHRINKWELL_INSTALL_PREFIX
        add(fs::path(SHRINKWELL_INSTALL_PREFIX) / "share/shrinkwell/vmaf");
#endif
    }
    add("/usr/share/vmaf");
    add("/usr/local/share/vmaf");
    return folders;
}

fs::path findModelFile(std::string_view name) {
    const std::string file = std::string(name) + ".json";
    auto folders = modelSearchFolders();
    std::string looked;
    for (auto& folder : folders) {
        std::error_code ec;
        // The error-code overload makes a folder that cannot be examined count as a miss, so the
        // later folders are still tried.
        if (fs::is_regular_file(folder / file, ec)) return folder / file;
        looked += (looked.empty() ? "" : ", ") + displayPath(folder);
    }
    throw Error("The VMAF model file \u201C" + file + "\u201D was not found (looked in " + looked +
                "). Put it in one of these folders or set SHRINKWELL_VMAF_MODELS to the folder that holds it.");
}

} // namespace shrinkwell::vmaf
