#pragma once
// A small reproducible random-number generator (SplitMix64): the same seed always gives the same
// draws, on every machine, so choices made with it can be repeated exactly.
#include <cstdint>

namespace shrinkwell {

class SeededGenerator {
public:
    // The state starts as the seed itself, unmixed.
    explicit constexpr SeededGenerator(std::uint64_t seed) : state_(seed) {}

    constexpr std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A number from 0 up to bound - 1 without modulo bias (multiply-high with rejection). A bound
    // of 0 or 1 gives 0, still taking one draw.
    constexpr std::uint64_t below(std::uint64_t bound) {
        unsigned __int128 m = static_cast<unsigned __int128>(next()) * bound;
        if (static_cast<std::uint64_t>(m) < bound) {
            const std::uint64_t threshold = (0 - bound) % bound; // bound > 0 here
            while (static_cast<std::uint64_t>(m) < threshold) m = static_cast<unsigned __int128>(next()) * bound;
        }
        return static_cast<std::uint64_t>(m >> 64);
    }

private:
    std::uint64_t state_;
};

} // namespace shrinkwell
