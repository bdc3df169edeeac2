// Opening a folder in the session's file manager goes through xdg-open, without waiting for it.
#include "platform/desktop/Desktop.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace shrinkwell {
namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Desktop, OpensTheFolderWithXdgOpenAsOneArgument) {
    test::TempDir dir;
    const auto opened = dir / "opened.txt";
    const auto fake = dir / "xdg-open";
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << (dir / "partial").string() << "'\nmv '"
               << (dir / "partial").string() << "' '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    test::ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");

    const auto folder = dir / "Pressbloom output" / "Compressed";
    Desktop::session().openFolder(folder);

    // The opener runs detached; give it a moment on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(readAll(opened), "1|" + folder.string());
}

} // namespace
} // namespace shrinkwell
