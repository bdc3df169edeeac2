#pragma once
// The nine sections of the main window, in sidebar and menu order.
#include "runtime/RawEnum.h"

#include <string>

namespace shrinkwell {

enum class SidebarSection { overview, photos, videos, localFiles, queue, completed, keptAsIs, failed, statistics };
SHRINKWELL_RAW_ENUM(SidebarSection, {SidebarSection::overview, "overview"}, {SidebarSection::photos, "photos"},
                    {SidebarSection::videos, "videos"}, {SidebarSection::localFiles, "localFiles"},
                    {SidebarSection::queue, "queue"}, {SidebarSection::completed, "completed"},
                    {SidebarSection::keptAsIs, "keptAsIs"}, {SidebarSection::failed, "failed"},
                    {SidebarSection::statistics, "statistics"})

// "Overview", "Local Files", "Kept As Is", ...
std::string title(SidebarSection section);

} // namespace shrinkwell
