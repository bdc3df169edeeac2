#pragma once
// Hash values of records, combined field by field.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

namespace shrinkwell {

// Hashes of value records: fields in declared order, an optional as a presence flag and its value.
inline void hashInto(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashField(std::size_t& seed, const T& value) {
    if constexpr (std::is_enum_v<T>) {
        hashInto(seed, std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value)));
    } else if constexpr (std::is_same_v<T, std::chrono::system_clock::time_point>) {
        hashInto(seed, std::hash<long long>{}(value.time_since_epoch().count()));
    } else if constexpr (std::is_same_v<T, std::chrono::duration<double>>) {
        hashInto(seed, std::hash<double>{}(value.count()));
    } else {
        hashInto(seed, std::hash<T>{}(value));
    }
}

template <typename T>
void hashField(std::size_t& seed, const std::optional<T>& value) {
    hashInto(seed, value.has_value());
    if (value) hashField(seed, *value);
}

template <typename... Fields>
std::size_t hashFields(const Fields&... fields) {
    std::size_t seed = 0;
    (hashField(seed, fields), ...);
    return seed;
}

} // namespace shrinkwell
