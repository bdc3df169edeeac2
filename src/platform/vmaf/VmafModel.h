#pragma once
// A VMAF model file: the features it asks for and the score it predicts from them.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::vmaf {

// The elementary features a model may ask for, in the order the log lists them.
enum class Feature { adm2, vifScale0, vifScale1, vifScale2, vifScale3, motion2 };
inline constexpr int featureCount = 6;

// Name of a feature in the JSON log ("integer_adm2", ...).
std::string_view logName(Feature feature);

// One frame's elementary features, indexed by Feature.
using FeatureVector = std::array<double, featureCount>;

// A VMAF model read from its JSON file: normalisation, nu-SVR with RBF kernel, optional score
// transform and clipping. Only the model's own dictionary is read; training parameters are not.
class VmafModel {
public:
    // Throws Error naming the file when it cannot be read or is not a model this scorer can use.
    static VmafModel load(const std::filesystem::path& file);
    // Parses the text of a model file; `origin` names it in errors.
    static VmafModel parse(std::string_view text, const std::string& origin);

    // The per-frame score for a frame's features.
    double predict(const FeatureVector& features) const;

    // The features in the order of the model's feature vector.
    const std::vector<Feature>& features() const { return featureOrder_; }
    // Applies the score transform even when the file does not enable it.
    void enableTransform() { transformEnabled_ = hasTransform_; }

private:
    struct SupportVector {
        double coefficient;
        std::vector<double> values; // one per model feature; absent entries are 0
    };
    std::vector<Feature> featureOrder_;
    bool normalise_ = false;
    std::vector<double> slopes_;     // [0] output, [1..] features
    std::vector<double> intercepts_; // same layout
    double gamma_ = 0;
    double rho_ = 0;
    std::vector<SupportVector> supportVectors_;
    std::optional<std::array<double, 2>> clip_;
    bool hasTransform_ = false;
    bool transformEnabled_ = false;
    std::array<std::optional<double>, 3> polynomial_{};
    bool outAtLeastIn_ = false;
    bool outAtMostIn_ = false;
};

// The two models the application compares with.
inline constexpr std::string_view hdModelName = "vmaf_v0.6.1";
inline constexpr std::string_view uhdModelName = "vmaf_4k_v0.6.1";
bool isKnownModelName(std::string_view name);

// Folders searched for model files, in order: SHRINKWELL_VMAF_MODELS when set, else the
// application's data folder (beside the tool folder, then under the install prefix); then the
// system's VMAF model folders.
std::vector<std::filesystem::path> modelSearchFolders();
// The file "<name>.json" in the first folder that has it; throws Error naming the file and the
// folders looked in when none has it.
std::filesystem::path findModelFile(std::string_view name);

} // namespace shrinkwell::vmaf
