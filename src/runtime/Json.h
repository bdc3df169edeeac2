#pragma once
// JSON documents: safe parsing, dumping, files, and raw-value enumerations.
#include "runtime/JsonFwd.h"
#include "runtime/RawEnum.h"
#include "runtime/RegularFile.h"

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

// Never throws on invalid UTF-8 in strings: bad bytes become U+FFFD.
std::string dumpJson(const Json& value, int indent = -1);
// Parses text; nullopt when it is not JSON.
std::optional<Json> parseJson(std::string_view text);
// A missing, unreadable or malformed file counts as empty: nullopt. So does one larger than
// `maxBytes`, or one too large for the memory there is.
std::optional<Json> loadJsonFile(const std::filesystem::path& path,
                                 std::uint64_t maxBytes = RegularFile::defaultMaxBytes);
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
