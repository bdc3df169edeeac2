#pragma once
// What the library's reads and writes share about its rows and files: the change log's codes, dates
// as stored, the uuid inside a collection identifier, and where a thumbnail lies.
#include "runtime/Dates.h"

#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::photos::LibraryRows {

// The change log's objects and actions.
inline constexpr int objectAsset = 1;
inline constexpr int objectCollection = 2;
inline constexpr int actionInsert = 1;
inline constexpr int actionUpdate = 2;
inline constexpr int actionDelete = 3;

// A date as the database keeps it: seconds since 1970, fractional.
double seconds(TimePoint date);
std::optional<double> seconds(const std::optional<TimePoint>& date);

// The collection's uuid, or empty when the identifier holds none.
std::string collectionUuidOf(const std::string& identifier);

// The small picture kept of an asset in the library `folder`.
std::filesystem::path thumbnailPath(const std::filesystem::path& folder, const std::string& uuid);

} // namespace shrinkwell::photos::LibraryRows
