#pragma once
// The words of the Queue screen: its subtitle, the header's status line, the remaining time, the
// sensor readings and the quiet-mode explanation, and whether the run controls can be pressed.
#include "platform/sensors/SystemSensors.h"
#include "queue/ThermalGovernor.h"
#include "runtime/Dates.h"

#include <optional>
#include <string>

namespace shrinkwell {

class QueueManager;

namespace QueueTexts {

// What the header reads of the queue, so the texts are plain functions of values.
struct State {
    bool isActive = false;
    bool hasCurrentJob = false;
    bool isCancellingCurrent = false;
    int pending = 0;
    std::string currentName; // the current job's file name
    int running = 0;          // the jobs that run now; photos run side by side, a video alone
    bool currentIsPhoto = false;
    static State of(const QueueManager& queue);
};

// What runs now, as a sentence's subject: the current job's file name while it runs alone, else
// "4 photos in progress"; "" when nothing runs.
std::string inProgress(const State& state);
// "clip.mov · 3 waiting", "4 photos in progress · 3 waiting", "3 waiting · paused", "" (counts
// without grouping).
std::string subtitle(const State& state);
// "Compressing · 1,234 waiting", "Paused · 3 waiting" (only while the queue is not active),
// "Cancelling…", ...
std::string status(const State& state);
// "About 5 min left" (the first letter upper-cased); none without an estimate.
std::optional<std::string> remaining(const std::optional<Seconds>& estimate);
// "41 °C"; none without a reading.
std::optional<std::string> temperature(const SensorSnapshot& sensors);
// "Fan off" below 1 rpm, else "1235 rpm"; none without a reading.
std::optional<std::string> fan(const SensorSnapshot& sensors);

// `hasFan`: the governor reads a fan speed (ThermalGovernor::hasFan). A sensor reader with a
// temperature alone does not do: quiet mode would promise a fan limit nobody can check.
std::string quietInfo(bool hasFan, bool quietMode, int fanLimit, const QuietStatus& status);
inline constexpr const char* quietUnavailable =
    "This computer does not report fan speed, so quiet mode is not available.";

// The start button: "Start Queue" or "Resume Queue" (a job still finishes after a pause).
std::string startTitle(const State& state);
// Why Start cannot be pressed, or none when it can. `ownsQueue`: this process holds the queue.
std::optional<std::string> startBlocked(const State& state, bool ownsQueue, const std::optional<std::string>& readOnlyReason);
// The cancel button: "Cancel Current Job", or "Cancel 4 Photos" while several run, since it stops them all.
std::string cancelTitle(const State& state);
std::string cancelHelp(const State& state);

} // namespace QueueTexts

} // namespace shrinkwell
