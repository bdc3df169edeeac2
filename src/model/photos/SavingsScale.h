#pragma once
// The running savings totals above each media list: bytes saved at three quality levels, where the
// user's choice lies, and how sure the numbers are; and the placement of the scale's three labels.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace shrinkwell {

enum class SavingsLevel { high = 0, medium = 1, low = 2 };
inline constexpr std::array<SavingsLevel, 3> allSavingsLevels{SavingsLevel::high, SavingsLevel::medium,
                                                              SavingsLevel::low};

struct SavingsScale {
    struct Levels {
        std::int64_t high = 0;
        std::int64_t medium = 0;
        std::int64_t low = 0;

        std::int64_t& operator[](SavingsLevel level);
        std::int64_t operator[](SavingsLevel level) const;
        bool operator==(const Levels&) const = default;
    };

    // One row's contribution.
    struct Entry {
        std::int64_t sizeBytes = 0;
        bool isCandidate = false;              // the row can still be compressed
        std::optional<Levels> levelBytes;      // output bytes per level; absent unless all three are known
        std::optional<std::int64_t> currentBytes; // output bytes as the row would now be encoded
        bool isMeasured = false;
        SavingsLevel level = SavingsLevel::medium;

        bool operator==(const Entry&) const = default;
    };

    struct Range {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        bool operator==(const Range&) const = default;
    };

    std::int64_t itemCount = 0;
    std::int64_t totalBytes = 0;
    std::int64_t candidateCount = 0;
    std::int64_t estimatedCount = 0;
    std::int64_t measuredCount = 0;
    Levels saved;              // bytes saved at each level by the estimated entries
    std::int64_t currentSaved = 0; // bytes saved as each estimated entry would now be encoded
    Levels chosen;             // how many estimated entries would now be encoded at each level

    // Sign +1 adds the entry, -1 takes the same entry out again exactly.
    void include(const Entry& entry, int sign);
    bool hasSavings() const;
    // From the smallest to the largest of the three savings.
    Range range() const;
    // The level every estimated entry shares, if they all share one.
    std::optional<SavingsLevel> currentLevel() const;

    bool operator==(const SavingsScale&) const = default;
};

namespace ScaleLabelPlacement {
// The left edge of each label (in input order), as near its wanted centre as the span allows
// without two labels coming closer than `gap`. When they cannot all fit they are packed from 0 and
// may run past the span. Both lists have the same length.
std::vector<double> resolve(const std::vector<double>& centers, const std::vector<double>& widths, double span,
                            double gap);
} // namespace ScaleLabelPlacement

} // namespace shrinkwell
