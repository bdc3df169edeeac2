#pragma once
// One ExifTool process kept open for a job's metadata reads and writes ("-stay_open True -@ -"):
// Perl and ExifTool start once instead of for every command, which is most of a command's time.
#include "runtime/JsonFwd.h"
#include "runtime/ScratchFolder.h"
#include "tools/ProcessControl.h"
#include "tools/Shell.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class ExifToolSession {
public:
    // Nothing starts before the first command. `configuration`, when given, is the text of the
    // configuration file the process starts with (ExifTool reads it only when it starts); the
    // file lives in a private folder of the session's own.
    explicit ExifToolSession(std::filesystem::path exiftool, std::optional<std::string> configuration = {});
    // Asks the process to end and reaps it.
    ~ExifToolSession();
    ExifToolSession(const ExifToolSession&) = delete;
    ExifToolSession& operator=(const ExifToolSession&) = delete;

    // Runs one command and gives what a run of its own would: ExifTool's exit status for this
    // command and its output. Commands from several threads run one after another. An argument
    // the argument file cannot carry (a line break in a file name) gets a run of its own. A
    // stopped token ends the process and throws CancelledError; a later command starts a new one.
    // Throws ShellError when ExifTool cannot start.
    ShellResult run(const std::vector<std::string>& arguments, std::stop_token token);
    // A command whose output is one JSON document; throws as Shell::runJSON does.
    Json runJSON(const std::vector<std::string>& arguments, std::stop_token token);

    const std::filesystem::path& executable() const { return exiftool_; }
    // How long one command may take before the process is killed and the command throws ShellError
    // (timedOut); Shell::standardDeadline unless changed.
    void setDeadline(Seconds deadline) { deadline_ = deadline; }

private:
    struct Process;
    void startLocked();
    void endLocked();

    std::filesystem::path exiftool_;
    std::unique_ptr<ScratchFolder> configFolder_;
    std::vector<std::string> startArguments_; // before every command's own: "-config" and its file
    std::mutex lock_;
    std::unique_ptr<Process> process_;
    int sequence_ = 0;
    Seconds deadline_ = Shell::standardDeadline;
};

} // namespace shrinkwell
