#pragma once
// A local-files library over a manual main queue, with probes the test answers by hand.
#include "lists/LocalLibrary.h"
#include "runtime/Error.h"
#include "runtime/MainQueue.h"
#include "tools/Toolchain.h"

#include "PumpMainQueue.h"
#include "TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace shrinkwell::test {

// Probes that wait until the test answers them (or they are cancelled).
class HeldProbes {
public:
    LocalLibrary::Probe probe() {
        return [this](const std::filesystem::path& file, const Toolchain&, std::stop_token token) {
            std::unique_lock lock(mutex_);
            started_.push_back(file.native());
            ++running_;
            changed_.notify_all();
            changed_.wait_for(lock, token, std::chrono::seconds(60), [&] { return answers_.count(file.native()) > 0; });
            --running_;
            if (token.stop_requested() && !answers_.count(file.native())) {
                ++cancelled_;
                throw CancelledError();
            }
            auto answer = answers_[file.native()];
            answers_.erase(file.native());
            if (auto* message = std::get_if<std::string>(&answer)) {
                // "ffprobe: …" stands for the tool's own failure, as MediaProbe raises it.
                if (message->starts_with("ffprobe: ")) throw ToolError::failed("ffprobe", message->substr(9));
                throw Error(*message);
            }
            return std::get<ProbeResult>(answer);
        };
    }

    void answer(const std::string& path, std::variant<ProbeResult, std::string> answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
        changed_.notify_all();
    }
    // Blocks until `count` probes have started.
    bool waitStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return started_.size() >= count; });
    }
    std::vector<std::string> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int running() {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int cancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::string> started_;
    std::map<std::string, std::variant<ProbeResult, std::string>> answers_;
    int running_ = 0;
    int cancelled_ = 0;
};

inline ProbeResult videoProbe(int width = 320) {
    ProbeResult probe;
    probe.videoCodec = "h264";
    probe.width = width;
    probe.height = 240;
    probe.duration = Seconds{1};
    return probe;
}

inline LocalLibrary::ToolchainProvider fakeTools() {
    return [] { return std::optional<Toolchain>(Toolchain{"/bin/true", "/bin/true", "/bin/true", std::nullopt}); };
}

// As when ffmpeg, ffprobe or ExifTool is missing: nothing gets probed.
inline LocalLibrary::ToolchainProvider noTools() {
    return [] { return std::optional<Toolchain>(); };
}

} // namespace shrinkwell::test
