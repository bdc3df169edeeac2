#include "platform/desktop/Desktop.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace shrinkwell {

namespace {

class XdgDesktop final : public Desktop {
public:
    void openFolder(const std::filesystem::path& folder) override {
        // Everything the children need is prepared before forking: only async-signal-safe calls follow.
        const std::string argument = folder.string();
        const char* const arguments[] = {"xdg-open", argument.c_str(), nullptr};
        const pid_t child = fork();
        if (child < 0) return;
        if (child == 0) {
            // The grandchild runs on its own, so the file manager never waits on us nor we on it,
            // and no zombie is left behind.
            setsid();
            if (fork() != 0) _exit(0);
            const int nothing = open("/dev/null", O_RDWR);
            if (nothing >= 0) {
                dup2(nothing, STDIN_FILENO);
                dup2(nothing, STDOUT_FILENO);
                dup2(nothing, STDERR_FILENO);
            }
            execvp(arguments[0], const_cast<char* const*>(arguments));
            _exit(127);
        }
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
