/*
 * Checks which folder is chosen for the home and for settings as HOME and XDG_CONFIG_HOME vary: an
 * absolute path is taken as it is, and other values fall back.
 */
#include "runtime/HomeFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using test::ScopedEnv;

// The expected fallback, worked out apart from the code under test. A user without a password
// entry, as in some containers, gets the root folder.
fs::path passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path("/");
}

TEST(HomeFolder, HomeComesFromTheEnvironmentElseThePasswordEntry) {
    struct Case { std::optional<std::string> home; fs::path expected; };
    // An empty or relative HOME counts as unset, since a relative one would depend on the current
    // folder.
    for (const auto& c : {Case{"/srv/people/ana", "/srv/people/ana"}, Case{std::nullopt, passwordHome()},
                          Case{"", passwordHome()}, Case{"relative/home", passwordHome()}}) {
        SCOPED_TRACE(c.home.value_or("(unset)"));
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(homeFolder(), c.expected);
        EXPECT_NE(homeFolder(), fs::temp_directory_path()) << "settings must never land in the shared temp folder";
    }
}

TEST(HomeFolder, ConfigFolderIsAnAbsoluteXdgConfigHomeElseDotConfig) {
    // Fixed for the whole test, so the fallback is /srv/people/ana/.config whoever runs it.
    ScopedEnv home("HOME", "/srv/people/ana");
    struct Case { std::optional<std::string> config; fs::path expected; };
    for (const auto& c : {Case{"/etc/ana", "/etc/ana"}, Case{std::nullopt, "/srv/people/ana/.config"},
                          Case{"relative", "/srv/people/ana/.config"}}) {
        SCOPED_TRACE(c.config.value_or("(unset)"));
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(configFolder(), c.expected);
    }
}

} // namespace
} // namespace shrinkwell
