#pragma once
// Runs external programs with deadlines, cancellation and captured output.
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/JsonFwd.h"
#include "runtime/QualityOfService.h"
#include "tools/ProcessControl.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

// The outcome of one run of an external program. Both texts are the child's bytes as UTF-8 with
// invalid sequences replaced.
struct ShellResult {
    // The exit status; a child ended by a signal reports 128 + the signal number, as shells do.
    int32_t exitCode = 0;
    std::string standardOutput; // empty when the run did not capture it
    std::string standardError;

    // Standard error trimmed, else standard output trimmed, else "unknown error".
    std::string errorText() const;
};

// A child that could not be started, or that ran past its deadline and was killed. (A cancelled
// run throws CancelledError.)
class ShellError : public Error {
public:
    enum class Kind { launchFailed, timedOut };
    ShellError(std::string name, std::string underlying);
    static ShellError timedOut(const std::string& name, Seconds deadline);
    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& underlying() const { return underlying_; }

private:
    ShellError(Kind kind, std::string name, std::string text);
    Kind kind_ = Kind::launchFailed;
    std::string name_;
    std::string underlying_;
};

namespace Shell {

// How long a tool may run unless its run says otherwise: far past any probe, metadata rewrite or
// assembly of a long movie, so only a hung tool (one reading a device, say) meets it.
inline constexpr Seconds standardDeadline{30 * 60};
// The deadline of an encode or a quality measurement, which may take hours for a long movie on a
// small machine.
inline constexpr Seconds encodeDeadline{24 * 60 * 60};

struct RunOptions {
    QualityOfService qualityOfService = QualityOfService::defaultClass;
    // Running time (time suspended by quiet mode not counted) after which the child and its process
    // group are killed and the run throws ShellError (timedOut).
    Seconds deadline = standardDeadline;
    bool captureOutput = true;
    // Each line of standard output as soon as it was read, without its 0x0A.
    std::function<void(const std::string& line)> onStandardOutputLine;
    // Once, right after the child started, before any output is read.
    std::function<void(std::shared_ptr<ProcessControl>)> onLaunch;
    // When the stop token is requested during the run, after the child was told to stop.
    std::function<void()> onCancel;
};

// Runs one program with its arguments (each reaches the child as one argument, no shell in
// between), draining both pipes, and returns its status and output. A non-zero status is no
// error. Throws ShellError when it cannot start and CancelledError when the token was stopped.
ShellResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                const RunOptions& options, std::stop_token token);

// Runs a program whose standard output is one JSON object or array and returns it with its key
// order. Throws ToolError (failed, badJSON), ShellError or CancelledError.
Json runJSON(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
             std::stop_token token);

// Asks every running child to end, waits up to `timeout` for them, then kills the rest.
// Their runs end with CancelledError. Called once at quit.
void terminateAll(Seconds timeout);

// --- Where the tools are looked for -------------------------------------------------------

// The application's own tool folder: SHRINKWELL_TOOLS_BUNDLE when set and not empty, else the
// nearest libexec/shrinkwell above the running program, else <install prefix>/libexec/shrinkwell.
std::filesystem::path toolFolder();
// The tool folder, then (unless SHRINKWELL_NO_SYSTEM_TOOLS is "1") the system folders.
std::vector<std::filesystem::path> searchPaths();
// The first folder/name that exists and is executable by us.
std::optional<std::filesystem::path> locate(const std::string& name,
                                            const std::vector<std::filesystem::path>& folders);
// Whether ffmpeg, ffprobe and ExifTool ship with the application (their licence notes do).
bool toolFolderShipsTools();
// Whether a tool lies directly in the application's tool folder.
bool isInToolFolder(const std::filesystem::path& tool);
// What to tell a user whose tools are missing.
std::string missingToolsAdvice();

} // namespace Shell
} // namespace shrinkwell
