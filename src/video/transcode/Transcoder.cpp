#include "video/transcode/Transcoder.h"

#include "runtime/AtomicFile.h"

#include <mutex>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

void report(const TranscodeProgressHandler& onProgress, std::string message, std::optional<double> fraction) {
    if (onProgress) onProgress(TranscodeProgress{std::move(message), fraction});
}

fs::path withExtension(const fs::path& output, const char* extension) {
    fs::path p = output;
    p.replace_extension(extension);
    return p;
}

} // namespace

fs::path Transcoder::partialPath(const fs::path& output) { return withExtension(output, "partial.mov"); }
fs::path Transcoder::rejectedPath(const fs::path& output) { return withExtension(output, "FAILED.mov"); }

void Transcoder::finish(const ValidationReport& report, const fs::path& temporary, const fs::path& output) {
    std::error_code ec;
    if (!report.errors.empty()) {
        const fs::path rejected = rejectedPath(output);
        fs::remove(rejected, ec);
        fs::rename(temporary, rejected, ec);
        return;
    }
    // The partial file lies beside the output, so one rename replaces an older output atomically.
    fs::rename(temporary, output, ec);
    if (ec) throwFileError("put the copy in place at", output, ec.value());
}

ShellResult Transcoder::runGoverned(const fs::path& executable, const std::vector<std::string>& arguments,
                                    bool captureOutput, std::function<void(const std::string&)> onStandardOutputLine,
                                    std::stop_token token) const {
    std::mutex mutex;
    std::optional<EncoderGovernor::Token> attached;
    Shell::RunOptions options;
    options.qualityOfService = config.qualityOfService;
    options.captureOutput = captureOutput;
    options.onStandardOutputLine = std::move(onStandardOutputLine);
    if (governor) {
        options.onLaunch = [&](std::shared_ptr<ProcessControl> control) {
            auto t = governor->attach(std::move(control));
            std::lock_guard lock(mutex);
            attached = t;
        };
    }
    auto detach = [&] {
        std::optional<EncoderGovernor::Token> t;
        {
            std::lock_guard lock(mutex);
            t = std::exchange(attached, std::nullopt);
        }
        if (t) governor->detach(*t);
    };
    try {
        auto result = Shell::run(executable, arguments, options, token);
        detach();
        return result;
    } catch (...) {
        detach();
        throw;
    }
}

ShellResult Transcoder::runEncoder(const std::vector<std::string>& arguments, std::optional<double> duration,
                                   const std::string& label, const TranscodeProgressHandler& onProgress,
                                   std::stop_token token) const {
    return runGoverned(tools.ffmpeg, arguments, true, [&](const std::string& line) {
        if (auto f = FFmpegProgress::fraction(line, duration)) report(onProgress, FFmpegProgress::message(label, *f), f);
    }, token);
}

std::int64_t Transcoder::fileSize(const fs::path& file) noexcept {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    return ec ? 0 : std::int64_t(size);
}

} // namespace shrinkwell
