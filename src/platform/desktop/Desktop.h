#pragma once
// The user's desktop session: showing a folder in the file manager. An interface, so the model can
// be watched in tests without opening windows.
#include <filesystem>

namespace shrinkwell {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens the folder in the user's file manager and returns at once; a folder the desktop cannot
    // open is left to the desktop to report.
    virtual void openFolder(const std::filesystem::path& folder) = 0;

    // The running session, reached through xdg-open.
    static Desktop& session();
};

} // namespace shrinkwell
