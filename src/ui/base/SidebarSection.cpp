/*
 * Maps a sidebar section to the title shown for it, through one switch.
 */
#include "ui/base/SidebarSection.h"

namespace shrinkwell {

std::string title(SidebarSection section) {
    switch (section) {
    case SidebarSection::overview: return "Overview";
    case SidebarSection::photos: return "Photos";
    case SidebarSection::videos: return "Videos";
    case SidebarSection::localFiles: return "Local Files";
    case SidebarSection::queue: return "Queue";
    case SidebarSection::completed: return "Completed";
    case SidebarSection::keptAsIs: return "Kept As Is";
    case SidebarSection::failed: return "Failed";
    case SidebarSection::statistics: return "Statistics";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new section has no title.
    return {};
}

} // namespace shrinkwell
