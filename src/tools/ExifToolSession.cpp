#include "tools/ExifToolSession.h"

#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"
#include "runtime/WorkFolder.h"
#include "tools/ChildProcesses.h"
#include "tools/Toolchain.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

struct Channel {
    UniqueFd ours, child;
};

Channel pipeFromChild() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw ShellError("exiftool", std::strerror(errno));
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A socket rather than a pipe, so a write to a process that died fails with EPIPE (MSG_NOSIGNAL)
// instead of raising SIGPIPE in our process.
Channel socketToChild() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw ShellError("exiftool", std::strerror(errno));
    ::shutdown(fds[1], SHUT_WR);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

bool sendAll(int fd, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Where `marker` ends as a line of its own at the end of the text read so far.
bool endsWithLine(const std::string& text, const std::string& marker, size_t* markerStart) {
    const std::string line = marker + "\n";
    if (text.size() < line.size() || text.compare(text.size() - line.size(), line.size(), line) != 0) return false;
    const size_t start = text.size() - line.size();
    if (start != 0 && text[start - 1] != '\n') return false;
    *markerStart = start;
    return true;
}

bool carriesAsLine(const std::string& argument) { return argument.find_first_of("\n\r") == std::string::npos; }

} // namespace

struct ExifToolSession::Process {
    std::shared_ptr<ProcessState> state = std::make_shared<ProcessState>();
    UniqueFd input, output, error;
};

ExifToolSession::ExifToolSession(fs::path exiftool, std::optional<std::string> configuration)
    : exiftool_(std::move(exiftool)) {
    if (!configuration) return;
    configFolder_ = std::make_unique<ScratchFolder>(WorkFolder::ensure(), "Shrinkwell-ExifTool-");
    const fs::path file = *configFolder_ / "exiftool.config";
    AtomicFile::write(file, *configuration);
    startArguments_ = {"-config", file.string()};
}

ExifToolSession::~ExifToolSession() {
    std::lock_guard guard(lock_);
    endLocked();
}

void ExifToolSession::startLocked() {
    auto process = std::make_unique<Process>();
    Channel in = socketToChild(), out = pipeFromChild(), err = pipeFromChild();
    std::vector<std::string> arguments = startArguments_;
    for (const char* a : {"-stay_open", "True", "-@", "-"}) arguments.emplace_back(a);
    // A quit ends it with the tools of every run, even in the middle of a command; tracked before
    // the launch so that a quit never falls between the two. ExifTool waits for more arguments at the
    // end of its input instead of ending; it ends with the program like every child, though it outlives
    // the command that started it.
    ChildProcesses::track(process->state);
    try {
        process->state->start({.executable = exiftool_, .arguments = arguments,
                               .standardOutput = out.child.get(),
                               .standardError = err.child.get(), .standardInput = in.child.get()});
    } catch (...) {
        ChildProcesses::untrack(*process->state);
        throw;
    }
    process->input = std::move(in.ours);
    process->output = std::move(out.ours);
    process->error = std::move(err.ours);
    process_ = std::move(process);
}

void ExifToolSession::endLocked() {
    if (!process_) return;
    sendAll(process_->input.get(), "-stay_open\nFalse\n");
    process_->input.reset();
    process_->output.reset();
    process_->error.reset();
    process_->state->waitForExit();
    ChildProcesses::untrack(*process_->state);
    process_.reset();
}

ShellResult ExifToolSession::run(const std::vector<std::string>& arguments, std::stop_token token) {
    if (!std::all_of(arguments.begin(), arguments.end(), carriesAsLine)) {
        std::vector<std::string> whole = startArguments_;
        whole.insert(whole.end(), arguments.begin(), arguments.end());
        return Shell::run(exiftool_, whole, {}, token);
    }
    std::lock_guard guard(lock_);
    if (token.stop_requested()) throw CancelledError();
    if (!process_) startLocked();
    const std::string number = std::to_string(++sequence_);
    const std::string outMarker = "{ready" + number + "}";
    const std::string errPrefix = "{ready" + number + " ";
    std::string command;
    for (const auto& argument : arguments) command += argument + "\n";
    // After the command, ExifTool writes its status to standard error: where that output ends.
    command += "-echo4\n" + errPrefix + "${status}}\n-execute" + number + "\n";

    Process& process = *process_;
    std::stop_callback onStop(token, [state = process.state] { state->terminate(); });
    std::string out, err;
    std::optional<int> status;
    bool outDone = false;
    bool alive = sendAll(process.input.get(), command);
    std::string chunk(1 << 16, '\0');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline_);
    bool timedOut = false;
    while (alive && !(outDone && status)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Hung on a file (a device, say): the process goes, a later command starts a new one.
            timedOut = true;
            process.state->kill();
            alive = false;
            break;
        }
        pollfd fds[2] = {{process.output.get(), POLLIN, 0}, {process.error.get(), POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0) {
            if (errno == EINTR) continue;
            alive = false;
            break;
        }
        for (int i = 0; i < 2 && alive; ++i) {
            if (fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                alive = false;
                break;
            }
            std::string& text = i == 0 ? out : err;
            text.append(chunk.data(), static_cast<size_t>(n));
            size_t at = 0;
            if (i == 0 && endsWithLine(out, outMarker, &at)) {
                out.resize(at);
                outDone = true;
            }
            if (i == 1) {
                const size_t line = err.rfind(errPrefix);
                if (line != std::string::npos && (line == 0 || err[line - 1] == '\n') && err.back() == '\n') {
                    status = std::atoi(err.c_str() + line + errPrefix.size());
                    err.resize(line);
                }
            }
        }
    }
    if (!alive) {
        // The process ended mid-command (stopped, or it failed): reap it; a later command starts anew.
        const bool cancelled = process.state->isCancelled();
        if (!cancelled) process.state->terminate();
        endLocked();
        if (cancelled || token.stop_requested()) throw CancelledError();
        if (timedOut) throw ShellError::timedOut("exiftool", deadline_);
        return {.exitCode = 1, .standardOutput = sanitizeUtf8(out),
                .standardError = sanitizeUtf8(err.empty() ? "ExifTool ended unexpectedly" : err)};
    }
    return {.exitCode = *status, .standardOutput = sanitizeUtf8(out), .standardError = sanitizeUtf8(err)};
}

Json ExifToolSession::runJSON(const std::vector<std::string>& arguments, std::stop_token token) {
    ShellResult result = run(arguments, token);
    if (result.exitCode != 0) throw ToolError::failed("exiftool", result.errorText());
    auto document = parseJson(result.standardOutput);
    if (!document || !(document->is_object() || document->is_array())) throw ToolError::badJSON("exiftool");
    return std::move(*document);
}

} // namespace shrinkwell
