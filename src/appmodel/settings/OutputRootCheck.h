#pragma once
// A folder chosen as the output root is made and written to at once, so a folder every job would
// fail in is refused when it is chosen rather than reported job by job.
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::OutputRootCheck {

// None when the folder exists (made now if needed) and takes a new file; else the sentence that
// says why it cannot be used.
std::optional<std::string> problem(const std::filesystem::path& folder);

} // namespace shrinkwell::OutputRootCheck
