#include "platform/desktop/Desktop.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace shrinkwell {

namespace {

class XdgDesktop final : public Desktop {
public:
    void openFolder(const std::filesystem::path& folder) override {
        // A shell in a session of its own starts the opener in the background and ends at once, so the
        // file manager never waits on us nor we on it, and no zombie is left behind. posix_spawn starts
        // it without copying this process's page tables, which would hold every thread of ours.
        const std::string argument = folder.string();
        const char* const arguments[] = {"/bin/sh", "-c", "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &", "sh",
                                         argument.c_str(), nullptr};
        posix_spawnattr_t attributes;
        if (posix_spawnattr_init(&attributes) != 0) return;
        // Nothing blocked or ignored because of what the window's thread blocks or ignores.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The file manager outlives us: it holds none of our files or pipes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        pid_t child = 0;
        const int failed = posix_spawn(&child, arguments[0], &actions, &attributes, const_cast<char* const*>(arguments),
                                       environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0) return;
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

} // namespace

Desktop& Desktop::session() {
    static XdgDesktop desktop;
    return desktop;
}

} // namespace shrinkwell
