#pragma once
// Enumerations stored by raw strings (SHRINKWELL_RAW_ENUM), without the JSON library's definitions.
#include "runtime/JsonFwd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shrinkwell::json::detail {
// A template, so only the files that convert an enumeration to or from JSON need JSON's definition.
template <typename BasicJson, typename E>
void rawEnumFromJson(const BasicJson& j, E& value) {
    const std::string* raw = j.is_string() ? j.template get_ptr<const std::string*>() : nullptr;
    if (!raw || !fromRaw(*raw, &value))
        throw JsonFormatError("\u201C" + j.dump(-1, ' ', false, BasicJson::error_handler_t::replace) +
                              "\u201D is not a known " + shrinkwellRawName(static_cast<E*>(nullptr)) + " value.");
}
} // namespace shrinkwell::json::detail

// Enumerations stored by raw strings. Unknown text fails (never silently maps to a case).
//   SHRINKWELL_RAW_ENUM(Encoder, {Encoder::x265, "x265"}, {Encoder::hardware, "videotoolbox"})
// defines rawValue(E), fromRaw(std::string_view, E*) -> bool, and to_json/from_json.
#define SHRINKWELL_RAW_ENUM(E, ...)                                                                 \
    inline const std::pair<E, const char*>* shrinkwellRawTable(E*, size_t& count) {                \
        static const std::pair<E, const char*> table[] = {__VA_ARGS__};                            \
        count = sizeof(table) / sizeof(table[0]);                                                  \
        return table;                                                                              \
    }                                                                                              \
    inline const char* shrinkwellRawName(E*) { return #E; }                                        \
    inline std::string rawValue(E value) {                                                         \
        size_t n;                                                                                  \
        auto* t = shrinkwellRawTable(static_cast<E*>(nullptr), n);                                 \
        for (size_t i = 0; i < n; ++i)                                                             \
            if (t[i].first == value) return t[i].second;                                           \
        return {};                                                                                 \
    }                                                                                              \
    inline bool fromRaw(std::string_view raw, E* out) {                                            \
        size_t n;                                                                                  \
        auto* t = shrinkwellRawTable(static_cast<E*>(nullptr), n);                                 \
        for (size_t i = 0; i < n; ++i)                                                             \
            if (raw == t[i].second) { *out = t[i].first; return true; }                            \
        return false;                                                                              \
    }                                                                                              \
    template <typename BasicJson>                                                                  \
    void to_json(BasicJson& j, E value) { j = rawValue(value); }                                   \
    template <typename BasicJson>                                                                  \
    void from_json(const BasicJson& j, E& value) { ::shrinkwell::json::detail::rawEnumFromJson(j, value); }

namespace shrinkwell {
// The case of an enumeration declared with SHRINKWELL_RAW_ENUM named by its raw string (letter case
// counts), or nothing for a text that names no case.
template <typename E>
std::optional<E> enumFromRaw(std::string_view raw) {
    E value{};
    if (fromRaw(raw, &value)) return value;
    return std::nullopt;
}

// Every case of an enumeration declared with SHRINKWELL_RAW_ENUM, in declaration order. An
// enumeration whose offered cases differ from its raw strings specialises this.
template <typename E>
std::vector<E> allCases() {
    std::size_t n = 0;
    auto* table = shrinkwellRawTable(static_cast<E*>(nullptr), n);
    std::vector<E> cases;
    cases.reserve(n);
    for (std::size_t i = 0; i < n; ++i) cases.push_back(table[i].first);
    return cases;
}
} // namespace shrinkwell
