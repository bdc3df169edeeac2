#pragma once
// A video file the user added from disk, as the local-files list keeps it.
#include "model/media/ProbeResult.h"
#include "runtime/Dates.h"
#include "runtime/JsonFwd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

struct LocalFile {
    std::string path; // also the identity
    std::int64_t sizeBytes = 0;
    std::optional<TimePoint> creationDate;
    std::optional<TimePoint> modificationDate;
    TimePoint addedAt;
    std::optional<ProbeResult> probe;
    std::optional<std::string> problem; // why the file cannot be used, as a sentence for the user

    const std::string& id() const { return path; }
    bool operator==(const LocalFile&) const = default;
};
// Dates are seconds since 2001-01-01 UTC, the form of the local-files list. "path", "sizeBytes"
// and "addedAt" are required. A path that is not valid UTF-8 is stored readable in "path" (bad bytes
// replaced) and exactly in "pathBytes" (Base64), which a reader prefers.
void to_json(Json& j, const LocalFile& file);
void from_json(const Json& j, LocalFile& file);

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::LocalFile> {
    size_t operator()(const shrinkwell::LocalFile& f) const noexcept;
};
