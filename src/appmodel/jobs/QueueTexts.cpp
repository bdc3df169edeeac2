/*
 * Builds the Queue screen's texts from plain values. State::of reads the queue once, and the run
 * texts and button titles then depend on that State alone, so texts made from one State agree with
 * each other. Sensor, fan and quiet-mode texts take their readings directly, and an optional
 * result is none when there is nothing to say.
 */
#include "appmodel/jobs/QueueTexts.h"

#include "model/media/Format.h"
#include "queue/EncodeQueue.h"
#include "runtime/Numbers.h"

#include <cmath>
#include <cstdio>

namespace shrinkwell {

namespace QueueTexts {

namespace {
const std::string dot = " \u00b7 ";

// "4 photos", "2 jobs": what runs side by side.
std::string runningJobs(const State& state) {
    return Format::localeNumber(state.running) + (state.currentIsPhoto ? " photos" : " jobs");
}
} // namespace

// The name and the photo flag are filled only when there is a current job; otherwise they keep
// their defaults, which is why the texts test hasCurrentJob first.
State State::of(const QueueManager& queue) {
    State state;
    state.isActive = queue.isActive();
    state.isCancellingCurrent = queue.isCancellingCurrent();
    state.pending = queue.pendingCount();
    state.running = queue.count(JobStatus::running);
    if (auto current = queue.currentJob()) {
        state.hasCurrentJob = true;
        state.currentName = current->snapshot.filename;
        state.currentIsPhoto = current->kind == MediaKind::photo || current->kind == MediaKind::livePhoto;
    }
    return state;
}

std::string inProgress(const State& state) {
    if (!state.hasCurrentJob) return "";
    // The current job is one of several: naming it alone would hide the others.
    if (state.running > 1)
        return runningJobs(state) + " in progress";
    return state.currentName;
}

std::string subtitle(const State& state) {
    const std::string waiting = std::to_string(state.pending) + " waiting";
    // A current job is named even after a pause, because it is still finishing; "paused" appears
    // only once none is left.
    if (state.hasCurrentJob) return inProgress(state) + dot + waiting;
    if (state.pending == 0) return "";
    return state.isActive ? waiting : waiting + dot + "paused";
}

// The order of the tests matters: cancelling outranks everything, and the later lines rely on the
// earlier ones having returned.
std::string status(const State& state) {
    const std::string waiting = Format::localeNumber(state.pending) + " waiting";
    if (state.isCancellingCurrent) return "Cancelling\u2026";
    // A run between two jobs, or before its first, is still running: "Paused" there would have the
    // user press Start on a queue that runs.
    if (!state.hasCurrentJob && state.pending == 0) return "Nothing waiting";
    if (!state.hasCurrentJob && !state.isActive) return "Paused" + dot + waiting;
    // Reached only with a current job, since the line above took the case without one.
    if (!state.isActive) return "Finishing the current job, then pausing";
    return state.pending == 0 ? "Compressing" : "Compressing" + dot + waiting;
}

std::optional<std::string> remaining(const std::optional<Seconds>& estimate) {
    if (!estimate) return std::nullopt;
    std::string text = Format::remaining(*estimate);
    // Changes only an ASCII small letter: "about 5 min left" becomes "About 5 min left", while a
    // text that starts with a digit stays as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::optional<std::string> temperature(const SensorSnapshot& sensors) {
    if (!sensors.temperature) return std::nullopt;
    char text[32];
    // Rounds to whole degrees, so 41.3 reads "41 °C".
    std::snprintf(text, sizeof text, "%.0f \u00b0C", *sensors.temperature);
    return text;
}

std::optional<std::string> fan(const SensorSnapshot& sensors) {
    if (!sensors.fanRPM) return std::nullopt;
    // Tested before rounding, so 0.7 is "Fan off" and not "1 rpm".
    if (*sensors.fanRPM < 1) return "Fan off";
    return std::to_string(std::llround(*sensors.fanRPM)) + " rpm";
}

std::string quietInfo(bool hasFan, bool quietMode, int fanLimit, const QuietStatus& status) {
    if (!hasFan) return quietUnavailable;
    std::string text = "Quiet mode keeps the fan below " + std::to_string(fanLimit) +
                       " rpm by pausing the encoder as needed. The limit is set in Settings \u2192 General.";
    // The second paragraph needs quiet mode on, the governor enabled and a duty under 0.99: at 0.6
    // it appears, at 0.995 the encoder counts as unhindered and it does not.
    if (quietMode && status.enabled && status.duty < 0.99)
        text += "\n\nRight now the encoder works " + percentText(status.duty, PercentRounding::halfAwayFromZero) + " of the time.";
    return text;
}

std::string startTitle(const State& state) { return state.hasCurrentJob ? "Resume Queue" : "Start Queue"; }

// The first reason that holds wins: a read-only queue is explained before its ownership, and an
// empty queue comes last.
std::optional<std::string> startBlocked(const State& state, bool ownsQueue, const std::optional<std::string>& readOnlyReason) {
    if (readOnlyReason) return readOnlyReason;
    if (!ownsQueue) return "Another Pressbloom window or process runs this queue, so it cannot be started here.";
    if (state.pending == 0) return "Nothing is waiting in the queue";
    return std::nullopt;
}

std::string cancelTitle(const State& state) {
    // Zero running jobs also get the singular title, so the button keeps a sensible label while
    // there is nothing to cancel.
    if (state.running <= 1) return "Cancel Current Job";
    return "Cancel " + Format::localeNumber(state.running) + (state.currentIsPhoto ? " Photos" : " Jobs");
}

std::string cancelHelp(const State& state) {
    if (!state.hasCurrentJob) return "No job is running";
    if (state.running > 1)
        return "Stop the " + runningJobs(state) + " in progress. Their partial files are removed; the originals are "
               "untouched. Ctrl+.";
    return "Stop the current job. The partial file is removed; the original is untouched. Ctrl+.";
}

} // namespace QueueTexts

} // namespace shrinkwell
