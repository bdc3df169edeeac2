#pragma once
// One progress report of a transcode.
#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

// One progress report of a transcode: the stage text and, where measurable, a share from 0 to 1.
struct TranscodeProgress {
    std::string message;
    std::optional<double> fraction;
    bool operator==(const TranscodeProgress&) const = default;
};

// May be called from the thread that reads a child's output, not only the caller's.
using TranscodeProgressHandler = std::function<void(const TranscodeProgress&)>;

// Sends one report when there is a handler to take it.
inline void reportProgress(const TranscodeProgressHandler& onProgress, std::string message,
                           std::optional<double> fraction) {
    if (onProgress) onProgress(TranscodeProgress{std::move(message), fraction});
}

} // namespace shrinkwell
