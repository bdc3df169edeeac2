/*
 * Stores a date as ISO 8601 text and leaves the key out when there is none, so such a record reads
 * back as empty instead of failing.
 */
#include "runtime/JsonDates.h"

namespace shrinkwell::json {

void putIsoDate(Json& object, std::string_view key, const std::optional<TimePoint>& date) {
    if (date) object[std::string(key)] = iso8601(*date);
}

std::optional<TimePoint> optionalIsoDate(const Json& object, std::string_view key) {
    auto text = optional<std::string>(object, key);
    if (!text) return std::nullopt;
    auto date = parseIso8601(*text);
    if (!date) throw JsonFormatError("The date in \u201C" + std::string(key) + "\u201D could not be read.");
    return date;
}

} // namespace shrinkwell::json
