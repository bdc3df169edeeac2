#pragma once
// JSON documents: safe parsing, dumping, files, and raw-value enumerations.
#include "runtime/Error.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace shrinkwell {

using Json = nlohmann::ordered_json;

// A stored record that cannot be read: a missing required key, a wrong type, an unknown case.
class JsonFormatError : public Error {
public:
    using Error::Error;
};

// Never throws on invalid UTF-8 in strings: bad bytes become U+FFFD.
std::string dumpJson(const Json& value, int indent = -1);
// Parses text; nullopt when it is not JSON.
std::optional<Json> parseJson(std::string_view text);
// A missing, unreadable or malformed file counts as empty: nullopt.
std::optional<Json> loadJsonFile(const std::filesystem::path& path);
// Writes the document atomically (see AtomicFile); throws Error with a full sentence on failure.
void saveJsonFile(const std::filesystem::path& path, const Json& value, int indent = 2);

namespace json {

const Json& requireObject(const Json& value, std::string_view what = "record");

namespace detail {
template <typename T>
bool hasType(const Json& v) {
    if constexpr (std::is_same_v<T, bool>) return v.is_boolean();
    else if constexpr (std::is_integral_v<T>) {
        // Out-of-range numbers would wrap silently; a negative count or an overflow is malformed.
        if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<T>::max());
        if (!v.is_number_integer()) return false;
        auto n = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) return n >= 0 && std::uint64_t(n) <= std::numeric_limits<T>::max();
        else return n >= std::int64_t(std::numeric_limits<T>::min()) && n <= std::int64_t(std::numeric_limits<T>::max());
    }
    else if constexpr (std::is_floating_point_v<T>) return v.is_number();
    else if constexpr (std::is_same_v<T, std::chrono::duration<double>>) return v.is_number();
    else if constexpr (std::is_same_v<T, std::string>) return v.is_string();
    else return true; // records and enumerations check themselves in from_json
}
template <typename T>
T convert(const Json& v, std::string_view key) {
    if (!hasType<T>(v))
        throw JsonFormatError("The value of \u201C" + std::string(key) + "\u201D has the wrong type or is out of range.");
    try {
        return v.get<T>();
    } catch (const JsonFormatError&) {
        throw;
    } catch (const nlohmann::json::exception&) {
        throw JsonFormatError("The value of \u201C" + std::string(key) + "\u201D could not be read.");
    }
}
} // namespace detail

// A required field: missing, null or of the wrong type fails the whole record.
template <typename T>
T required(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw JsonFormatError("The required field \u201C" + std::string(key) + "\u201D is missing.");
    return detail::convert<T>(*it, key);
}

// An optional field: missing or null reads as empty; a present value of the wrong type fails.
template <typename T>
std::optional<T> optional(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return detail::convert<T>(*it, key);
}

// Writes an optional field only when it has a value.
template <typename T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = *value;
}

} // namespace json
} // namespace shrinkwell

// Enumerations stored by raw strings. Unknown text fails (never silently maps to a case).
//   SHRINKWELL_RAW_ENUM(Encoder, {Encoder::x265, "x265"}, {Encoder::hardware, "videotoolbox"})
// defines rawValue(E), fromRaw(std::string_view, E*) -> bool, and to_json/from_json.
#define SHRINKWELL_RAW_ENUM(E, ...)                                                                 \
    inline const std::pair<E, const char*>* shrinkwellRawTable(E*, size_t& count) {                \
        static const std::pair<E, const char*> table[] = {__VA_ARGS__};                            \
        count = sizeof(table) / sizeof(table[0]);                                                  \
        return table;                                                                              \
    }                                                                                              \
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
    inline void to_json(::shrinkwell::Json& j, E value) { j = rawValue(value); }                   \
    inline void to_json(::nlohmann::json& j, E value) { j = rawValue(value); }                     \
    inline void shrinkwellEnumFromJson(const std::string* raw, const std::string& dumped, E& value) {   \
        if (!raw || !fromRaw(*raw, &value))                                                        \
            throw ::shrinkwell::JsonFormatError("\u201C" + dumped + "\u201D is not a known " #E " value."); \
    }                                                                                              \
    inline void from_json(const ::shrinkwell::Json& j, E& value) {                                 \
        shrinkwellEnumFromJson(j.is_string() ? j.get_ptr<const std::string*>() : nullptr,         \
                               ::shrinkwell::dumpJson(j), value);                                  \
    }                                                                                              \
    inline void from_json(const ::nlohmann::json& j, E& value) {                                   \
        shrinkwellEnumFromJson(j.is_string() ? j.get_ptr<const std::string*>() : nullptr,         \
                               j.dump(-1, ' ', false, ::nlohmann::json::error_handler_t::replace), value); \
    }

// Durations in seconds (runtime/Dates.h's Seconds) are stored as plain numbers of seconds.
template <>
struct nlohmann::adl_serializer<std::chrono::duration<double>> {
    template <typename BasicJson>
    static void to_json(BasicJson& j, const std::chrono::duration<double>& d) { j = d.count(); }
    template <typename BasicJson>
    static void from_json(const BasicJson& j, std::chrono::duration<double>& d) {
        if (!j.is_number()) throw ::shrinkwell::JsonFormatError("A duration must be a number of seconds.");
        d = std::chrono::duration<double>(j.template get<double>());
    }
};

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
