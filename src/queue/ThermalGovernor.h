#pragma once
// Quiet mode: holds encoding back while the fans are louder than the user allows.
#include "platform/sensors/SystemSensors.h"
#include "runtime/TaskPool.h"
#include "video/transcode/EncoderGovernor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace shrinkwell {

// The user's quiet-mode choice.
struct QuietSettings {
    bool enabled = false;
    int fanLimitRPM = 3000;
    bool operator==(const QuietSettings&) const = default;
};

// What one sample decided: the share of each second the encoders may run.
struct QuietStatus {
    bool enabled = false;
    double duty = 1.0;
    bool unreachable = false; // the limit cannot be held even at the lowest duty
    bool operator==(const QuietStatus&) const = default;
};

// The duty rule: lowers the duty in steps while the fan runs above its limit (or the machine is
// too hot), raises it slowly once the fan is well below the limit.
struct QuietRegulator {
    using Time = std::chrono::steady_clock::time_point;

    double duty = 1.0;
    bool unreachable = false;
    std::optional<Time> lastDecrease;
    std::optional<Time> lastIncrease;
    std::optional<Time> floorReachedAt;

    QuietStatus decide(const SensorSnapshot& sample, const QuietSettings& settings, Time now);
    void reset() { *this = QuietRegulator{}; }
};

// Quiet mode: while the queue runs, samples the sensors once a second and pauses every attached
// encoder for the part of each second its duty does not allow; with quiet mode on the encoders
// also run at background priority. No encoder is ever left paused.
class ThermalGovernor final : public EncoderGovernor {
public:
    using Time = QuietRegulator::Time;
    using Update = std::function<void(const SensorSnapshot&, const QuietStatus&)>;
    // Identifies one attached control, so each encoder detaches only its own.
    using AttachToken = EncoderGovernor::Token;

    // Where the governor meets the system; tests replace these to run cycles without waiting.
    struct Environment {
        std::function<ThermalState()> thermalState; // default: the kernel's thermal zones
        std::function<Time()> now;                  // default: the monotonic clock
        // Waits for the duration; returns false when woken by the stop token.
        std::function<bool(std::chrono::nanoseconds, const std::stop_token&)> wait;
    };

    // `sensors` may be null: samples then carry only the thermal state.
    explicit ThermalGovernor(std::shared_ptr<SystemSensors> sensors, Environment environment = {});
    ~ThermalGovernor();
    ThermalGovernor(const ThermalGovernor&) = delete;
    ThermalGovernor& operator=(const ThermalGovernor&) = delete;

    bool hasSensors() const { return static_cast<bool>(sensors_); }
    // Quiet mode keeps a fan below a limit, so it is offered only where a fan speed can be read; a
    // reader of temperature or power alone is not enough.
    bool hasFan() const { return sensors_ && sensors_->hasFan(); }
    // The fan's reported lowest speed, when known.
    std::optional<double> fanMinimumRPM() const { return sensors_ ? sensors_->fanMinimum() : std::nullopt; }

    void configure(const QuietSettings& settings);
    QuietSettings settings() const;

    // Starts sampling (replacing an earlier callback and restarting the regulator). The callback
    // runs on the sampling thread.
    void start(Update onUpdate);
    // Ends sampling and resumes and releases every attached control.
    void stop();

    [[nodiscard]] AttachToken attach(std::shared_ptr<ProcessControl> control) override;
    // Resumes and releases the control of that token; other attached controls stay.
    void detach(AttachToken token) override;

private:
    using Controls = std::vector<std::shared_ptr<ProcessControl>>;
    void sample(const std::stop_token& stop);
    void endLoopLocked(); // under loopMutex_
    Controls attachedLocked() const;
    Controls takeAllLocked();

    std::shared_ptr<SystemSensors> sensors_;
    Environment environment_;

    mutable std::mutex mutex_;
    QuietSettings settings_;
    QuietRegulator regulator_;
    std::map<AttachToken, std::shared_ptr<ProcessControl>> controls_;
    AttachToken nextToken_ = 1;
    Update onUpdate_;

    std::mutex loopMutex_; // serialises start and stop
    // The loop's own stop, not its pool task's: a loop stopped before its thread took it still
    // runs to release what is attached.
    std::stop_source loopStop_;
    Task running_;
    // Its thread is started by the pools' starter and kept between runs: a queue started or stopped
    // on the window's thread never starts or joins one. Last, so the loop ends before what it reads.
    TaskPool loop_{1, "Shrinkwell.fan"};
};

} // namespace shrinkwell
