#pragma once
// Where a write to a path that may be a link lands.
#include <filesystem>

namespace shrinkwell {

// The path itself, or where its links lead when it is one; the file there may not exist yet, which
// is why the system cannot resolve it for us. Stops after 40 links, as the system does.
std::filesystem::path writeTarget(const std::filesystem::path& path);

} // namespace shrinkwell
