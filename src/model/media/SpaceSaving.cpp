#include "model/media/SpaceSaving.h"

#include "runtime/Numbers.h"

namespace shrinkwell::SpaceSaving {

std::optional<std::string> savingProblem(std::int64_t sourceBytes, std::int64_t copyBytes) {
    if (sourceBytes < 1) return "the original is empty";
    double saving = 1.0 - double(copyBytes) / double(sourceBytes);
    // "Only 0% smaller" would hide a copy that grew: it is told as larger, by how much.
    if (copyBytes > sourceBytes) {
        if (-saving * 100 < 0.5) return std::string("would not save space: the copy is slightly larger than the original");
        return "would not save space: the copy is " + percentText(-saving) + " larger than the original";
    }
    if (copyBytes == sourceBytes) return std::string("would not save space: the copy is the same size as the original");
    if (saving + 0.000000001 < minimumSaving) {
        // A saving just short of the bar rounds up to it: "only 5% smaller (at least 5% needed)" contradicts itself.
        const std::string needed = percentText(minimumSaving), shown = percentText(saving);
        return "would not save space: the copy is " + (shown == needed ? "less than " + needed : "only " + shown) +
               " smaller (at least " + needed + " needed)";
    }
    return std::nullopt;
}

std::int64_t fileSize(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : std::int64_t(size);
}

} // namespace shrinkwell::SpaceSaving
