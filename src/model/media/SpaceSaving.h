#pragma once
// The rule a copy must meet to replace its original, for photos and Live Photo videos alike: it saves
// at least 5 % of the original's bytes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::SpaceSaving {

inline constexpr double minimumSaving = 0.05;

// Why a copy of `copyBytes` does not save enough over its original of `sourceBytes`, as a short
// lower-case text; nothing when it does.
std::optional<std::string> savingProblem(std::int64_t sourceBytes, std::int64_t copyBytes);

// Bytes of a file; 0 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& path);

} // namespace shrinkwell::SpaceSaving
