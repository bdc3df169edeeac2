#pragma once
// Which of the sidebar's groups are open: a group named by a key opens as the user last left it (kept
// in the user-defaults store), every other group stays open.
#include <string_view>

namespace shrinkwell {

class UserDefaults;

class SidebarGroups {
public:
    // Without a store every group is open and nothing is kept.
    explicit SidebarGroups(UserDefaults* defaults) : defaults_(defaults) {}

    bool isExpanded(std::string_view key) const;
    void setExpanded(std::string_view key, bool expanded);

private:
    UserDefaults* defaults_;
};

} // namespace shrinkwell
