#include "tools/Shell.h"

#include "runtime/Json.h"
#include "runtime/Text.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"
#include "tools/ChildProcesses.h"
#include "tools/Toolchain.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

struct Pipe {
    UniqueFd read, write;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw ShellError("process", std::strerror(errno));
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
};

// Cuts a byte stream into lines at 0x0A only; each line is decoded on its own, so a character
// split between two reads comes out whole.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(const std::string&)>& onLine) : onLine_(onLine) {}
    void feed(const char* data, size_t size) {
        if (!onLine_) return;
        buffer_.append(data, size);
        size_t start = 0;
        for (size_t newline; (newline = buffer_.find('\n', start)) != std::string::npos; start = newline + 1)
            onLine_(sanitizeUtf8(std::string_view(buffer_).substr(start, newline - start)));
        buffer_.erase(0, start);
    }
    void finish() {
        if (onLine_ && !buffer_.empty()) onLine_(sanitizeUtf8(buffer_));
        buffer_.clear();
    }

private:
    const std::function<void(const std::string&)>& onLine_;
    std::string buffer_;
};

// Reads both pipes to their end. Standard output goes to `out` (when captured) and to the
// line callback; standard error always to `err`. Neither pipe can fill up while the other waits.
// `tick` runs at least once a second while the pipes are open; reading stops when it says so.
void drain(int outFd, int errFd, bool capture, LineSplitter& lines, std::string& out, std::string& err,
           const std::function<bool()>& tick) {
    std::string chunk(1 << 16, '\0');
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && tick()) {
        pollfd fds[2];
        int count = 0;
        if (outOpen) fds[count++] = {outFd, POLLIN, 0};
        if (errOpen) fds[count++] = {errFd, POLLIN, 0};
        if (poll(fds, count, 1000) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            bool isOut = fds[i].fd == outFd;
            if (n <= 0) {
                (isOut ? outOpen : errOpen) = false;
                continue;
            }
            if (isOut) {
                if (capture) out.append(chunk.data(), static_cast<size_t>(n));
                lines.feed(chunk.data(), static_cast<size_t>(n));
            } else {
                err.append(chunk.data(), static_cast<size_t>(n));
            }
        }
    }
    lines.finish();
}

} // namespace

std::string ShellResult::errorText() const {
    std::string_view text = trimmedAsciiWhitespace(standardError);
    if (text.empty()) text = trimmedAsciiWhitespace(standardOutput);
    return text.empty() ? "unknown error" : std::string(text);
}

ShellError::ShellError(std::string name, std::string underlying)
    : Error("Could not launch " + name + ": " + underlying), name_(std::move(name)),
      underlying_(std::move(underlying)) {}

ShellError::ShellError(Kind kind, std::string name, std::string text)
    : Error(std::move(text)), kind_(kind), name_(std::move(name)) {}

ShellError ShellError::timedOut(const std::string& name, Seconds deadline) {
    const auto minutes = std::llround(deadline.count() / 60);
    const std::string limit = minutes >= 1 ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                           : std::to_string(std::llround(deadline.count())) + " seconds";
    return {Kind::timedOut, name,
            name + " did not finish within " + limit + " and was stopped. Try again; if it stops again, the file it "
            "was working on may be damaged."};
}

namespace Shell {

ShellResult run(const fs::path& executable, const std::vector<std::string>& arguments,
                const RunOptions& options, std::stop_token token) {
    auto state = std::make_shared<ProcessState>();
    // Tracked before the launch: a quit then either finds the child or keeps it from starting.
    ChildProcesses::track(state);
    struct Untrack {
        const ProcessState& state;
        ~Untrack() { ChildProcesses::untrack(state); }
    } untrack{*state};
    // Runs at once when the token is already stopped, so nothing is launched then.
    std::stop_callback onStop(token, [&] {
        state->terminate();
        if (options.onCancel) options.onCancel();
    });

    Pipe out, err;
    state->start({executable, arguments, options.qualityOfService, out.write.get(), err.write.get()});
    out.write.reset();
    err.write.reset();

    ShellResult result;
    std::string outBytes, errBytes;
    bool timedOut = false;
    try {
        if (options.onLaunch) options.onLaunch(state);
        LineSplitter lines(options.onStandardOutputLine);
        drain(out.read.get(), err.read.get(), options.captureOutput, lines, outBytes, errBytes,
              [&, last = std::chrono::steady_clock::now(), ran = Seconds(0)]() mutable {
                  const auto now = std::chrono::steady_clock::now();
                  if (!state->isSuspended()) ran += now - last;
                  last = now;
                  if (ran >= options.deadline && !timedOut) {
                      timedOut = true;
                      state->kill(); // the whole group: its helpers hold the pipes too
                  }
                  // A helper that left the group may keep the pipes open: it is not waited for.
                  return ran < options.deadline + Seconds(5);
              });
    } catch (...) {
        // A callback failed: the child must not outlive its run.
        state->kill();
        out.read.reset();
        err.read.reset();
        state->waitForExit();
        throw;
    }
    result.exitCode = state->waitForExit();
    if (state->isCancelled()) throw CancelledError();
    if (timedOut) throw ShellError::timedOut(executable.filename().string(), options.deadline);
    result.standardOutput = sanitizeUtf8(outBytes);
    result.standardError = sanitizeUtf8(errBytes);
    return result;
}

Json runJSON(const fs::path& executable, const std::vector<std::string>& arguments, std::stop_token token) {
    ShellResult result = run(executable, arguments, RunOptions{}, token);
    std::string name = executable.filename().string();
    if (result.exitCode != 0) throw ToolError::failed(name, result.errorText());
    auto document = parseJson(result.standardOutput);
    if (!document || !(document->is_object() || document->is_array())) throw ToolError::badJSON(name);
    return std::move(*document);
}

void terminateAll(Seconds timeout) { ChildProcesses::terminate(timeout); }

// --- Tool discovery ------------------------------------------------------------------------

fs::path toolFolder() {
    const char* override = std::getenv("SHRINKWELL_TOOLS_BUNDLE");
    if (override && *override) return fs::path(override);
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Installed: <prefix>/bin/… beside <prefix>/libexec/shrinkwell; in the build tree the
        // programs lie deeper under the build folder that holds libexec/shrinkwell.
        for (fs::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            fs::path candidate = dir / "libexec" / "shrinkwell";
            if (fs::is_directory(candidate, ec)) return candidate;
            if (dir == dir.root_path()) break;
        }
    }
    return fs::path(SHRINKWELL_INSTALL_PREFIX) / "libexec" / "shrinkwell";
}

std::vector<fs::path> searchPaths() {
    std::vector<fs::path> paths{toolFolder()};
    const char* noSystem = std::getenv("SHRINKWELL_NO_SYSTEM_TOOLS");
    if (!(noSystem && std::string_view(noSystem) == "1")) {
        for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin"}) paths.emplace_back(folder);
    }
    return paths;
}

std::optional<fs::path> locate(const std::string& name, const std::vector<fs::path>& folders) {
    for (const auto& folder : folders) {
        fs::path candidate = folder / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

bool toolFolderShipsTools() {
    std::error_code ec;
    return fs::exists(toolFolder() / "Licenses" / "README.txt", ec);
}

bool isInToolFolder(const fs::path& tool) {
    auto standard = [](const fs::path& p) {
        fs::path normal = p.lexically_normal();
        if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
        return normal.string();
    };
    return standard(tool.parent_path()) == standard(toolFolder());
}

std::string missingToolsAdvice() {
    return toolFolderShipsTools() ? "Reinstall Pressbloom to restore its built-in tools."
                             : "Install them with: sudo apt install ffmpeg libimage-exiftool-perl";
}

} // namespace Shell
} // namespace shrinkwell
