#pragma once
// Optional dates in JSON records as ISO 8601 text.
#include "runtime/Dates.h"
#include "runtime/Json.h"

#include <optional>
#include <string_view>

namespace shrinkwell::json {

// Optional dates stored as ISO 8601 text (the form of the queue and the scan cache).
void putIsoDate(Json& object, std::string_view key, const std::optional<TimePoint>& date);
// Missing or null reads as empty; text that is no ISO 8601 date fails the record.
std::optional<TimePoint> optionalIsoDate(const Json& object, std::string_view key);

} // namespace shrinkwell::json
