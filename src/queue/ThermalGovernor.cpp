/*
 * Lets attached encoders run for a share of each second, chosen from fan speed, temperature and
 * thermal state. The loop resumes the attached controls, waits out their running time, reads the
 * sensors, asks the regulator for a duty and suspends the same controls for the rest of the
 * second. mutex_ guards settings, regulator, controls and callback; controls and the callback are
 * called after it is released, so a slow call does not hold up other threads. loopMutex_ orders
 * the starting and ending of loops and is taken before mutex_ where both are held.
 */
#include "queue/ThermalGovernor.h"

#include "runtime/Cancellation.h"
#include "tools/ProcessControl.h"

#include <algorithm>

namespace shrinkwell {
using namespace std::chrono;

namespace {
// From this duty up the pause would last 10 ms at most, so the loop leaves it out.
constexpr double pauseBelowDuty = 0.99;
constexpr double hotTemperature = 100.0;
constexpr double factorWithoutFan = 0.8;
constexpr double lowestFactor = 0.5, highestFactor = 0.9;
constexpr auto decreaseInterval = seconds(10);
constexpr double lowestDuty = 0.1;
constexpr auto unreachableAfter = seconds(60);
// With a limit of 3000 the duty rises only below 2750 RPM and holds from there to 3000, so it does
// not swing around the limit.
constexpr double riseMargin = 250.0;
constexpr auto increaseInterval = seconds(20);
// From a duty of 0.5 five rises lead back to full: 0.62, 0.74, 0.86, 0.98, then 1.0 by the cap.
constexpr double riseStep = 0.12;

nanoseconds secondsOf(double s) { return duration_cast<nanoseconds>(duration<double>(s)); }
} // namespace

QuietStatus QuietRegulator::decide(const SensorSnapshot& sample, const QuietSettings& settings, Time now) {
    if (!settings.enabled) {
        reset();
        return {};
    }
    const double limit = settings.fanLimitRPM;
    const auto& fan = sample.fanRPM;
    const bool atHundred = sample.temperature && *sample.temperature >= hotTemperature;
    // The thermal state counts only when no fan speed was read; a temperature of 100 counts either
    // way.
    const bool tooHot = atHundred || (fan ? *fan > limit : sample.thermalState != ThermalState::nominal);
    if (tooHot) {
        double factor = factorWithoutFan;
        if (fan) {
            double overshoot = *fan - limit;
            // Dividing by a limit of zero or below would break the ratio or turn its sign.
            if (limit >= 2) overshoot /= limit;
            // At 3600 RPM against 3000 the overshoot is 0.2 and the factor 0.8. A hot machine
            // whose fan is below the limit has a negative overshoot; the upper bound of 0.9 still
            // makes its duty fall.
            factor = std::clamp(1.0 - overshoot, lowestFactor, highestFactor);
        }
        // At 100 the spacing of ten seconds is skipped, so every such sample cuts the duty again.
        if (atHundred || !lastDecrease || now - *lastDecrease >= decreaseInterval) {
            duty = std::max(duty * factor, lowestDuty);
            lastDecrease = now;
            // A cut also restarts the wait for a rise, so the duty stays down for at least 20
            // seconds after it.
            lastIncrease = now;
        }
        if (duty <= lowestDuty) {
            // Keeps the first moment at the floor. One sample that is not too hot clears it, and
            // the 60 seconds count anew.
            if (!floorReachedAt) floorReachedAt = now;
            unreachable = now - *floorReachedAt >= unreachableAfter;
        } else {
            floorReachedAt.reset();
            unreachable = false;
        }
    } else {
        floorReachedAt.reset();
        unreachable = false;
        const bool coolEnough = fan ? *fan < limit - riseMargin : sample.thermalState == ThermalState::nominal;
        if (coolEnough && (!lastIncrease || now - *lastIncrease >= increaseInterval)) {
            duty = std::min(duty + riseStep, 1.0);
            lastIncrease = now;
        }
    }
    return {true, duty, unreachable};
}

ThermalGovernor::ThermalGovernor(std::shared_ptr<SystemSensors> sensors, Environment environment)
    : sensors_(std::move(sensors)), environment_(std::move(environment)) {
    // Empty functions get their defaults here, so the loop can call all three without checking.
    if (!environment_.thermalState) environment_.thermalState = [] { return readThermalState(); };
    if (!environment_.now) environment_.now = [] { return steady_clock::now(); };
    if (!environment_.wait)
        environment_.wait = [](nanoseconds d, const std::stop_token& token) { return sleepFor(d, token); };
}

ThermalGovernor::~ThermalGovernor() { stop(); }

void ThermalGovernor::configure(const QuietSettings& settings) {
    Controls controls;
    {
        std::lock_guard lock(mutex_);
        // Switching off forgets the duty, so quiet mode later begins at full speed; a new limit
        // keeps the duty reached.
        if (settings_.enabled && !settings.enabled) {
            regulator_.reset();
        } else if (settings.enabled && settings.fanLimitRPM != settings_.fanLimitRPM) {
            // A new limit may act on the next sample.
            regulator_.lastDecrease.reset();
            regulator_.lastIncrease.reset();
        }
        settings_ = settings;
        controls = attachedLocked();
    }
    for (auto& control : controls) control->setBackground(settings.enabled);
}

QuietSettings ThermalGovernor::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void ThermalGovernor::start(Update onUpdate) {
    std::lock_guard loopLock(loopMutex_);
    // An earlier loop ends; encoders attached already stay attached and are throttled from now on.
    endLoopLocked();
    {
        std::lock_guard lock(mutex_);
        onUpdate_ = std::move(onUpdate);
        regulator_.reset();
    }
    // A stop source cannot be rearmed; with the stopped one the new loop would end at once.
    loopStop_ = {};
    running_ = loop_.submit([this, stop = loopStop_.get_token()](std::stop_token) { sample(stop); });
}

// The loop wakes at once from its wait when stopped and ends after resuming what it held.
void ThermalGovernor::endLoopLocked() {
    // No loop is running, as on a second stop or in the destructor after one.
    if (!running_.valid()) return;
    loopStop_.request_stop();
    // The update callback runs inside the loop awaited here, so it must not call start or stop.
    running_.wait();
    running_ = {};
}

void ThermalGovernor::stop() {
    {
        std::lock_guard loopLock(loopMutex_);
        endLoopLocked();
    }
    Controls released;
    {
        // Also reaches controls that were attached while no loop ran.
        std::lock_guard lock(mutex_);
        released = takeAllLocked();
    }
    for (auto& control : released) control->resume();
}

ThermalGovernor::AttachToken ThermalGovernor::attach(std::shared_ptr<ProcessControl> control) {
    // Tokens count from 1, so detaching 0 finds nothing.
    if (!control) return 0;
    bool background;
    AttachToken token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        controls_[token] = control;
        background = settings_.enabled;
    }
    control->setBackground(background);
    return token;
}

void ThermalGovernor::detach(AttachToken token) {
    std::shared_ptr<ProcessControl> control;
    {
        std::lock_guard lock(mutex_);
        auto it = controls_.find(token);
        if (it == controls_.end()) return;
        control = std::move(it->second);
        controls_.erase(it);
    }
    control->resume();
}

ThermalGovernor::Controls ThermalGovernor::attachedLocked() const {
    Controls controls;
    for (const auto& [token, control] : controls_) controls.push_back(control);
    return controls;
}

ThermalGovernor::Controls ThermalGovernor::takeAllLocked() {
    Controls controls = attachedLocked();
    controls_.clear();
    return controls;
}

void ThermalGovernor::sample(const std::stop_token& stop) {
    nanoseconds runTime = seconds(1);
    while (!stop.stop_requested()) {
        // Every round starts by letting the encoders run: the ones held last round and any new one.
        Controls held;
        {
            std::lock_guard lock(mutex_);
            held = attachedLocked();
        }
        for (auto& control : held) control->resume();

        environment_.wait(runTime, stop);
        if (stop.stop_requested()) break;

        SensorSnapshot snapshot = sensors_ ? sensors_->read() : SensorSnapshot{};
        snapshot.thermalState = environment_.thermalState();
        QuietStatus status;
        Update callback;
        {
            std::lock_guard lock(mutex_);
            status = regulator_.decide(snapshot, settings_, environment_.now());
            callback = onUpdate_;
        }
        if (callback) callback(snapshot, status);

        // A duty of 0.7 pauses for 0.3 seconds now and lets the next round run for 0.7.
        runTime = status.enabled ? secondsOf(status.duty) : nanoseconds(seconds(1));
        if (status.enabled && status.duty < pauseBelowDuty) {
            // Uses the list from the start of the round: an encoder detached since still gets both
            // the suspend and the resume, and one attached since runs on until the next round.
            for (auto& control : held) control->suspend();
            environment_.wait(secondsOf(1.0 - status.duty), stop);
            // The pause always ends with a resume, also when stopping.
            for (auto& control : held) control->resume();
        }
    }
    Controls released;
    {
        std::lock_guard lock(mutex_);
        released = takeAllLocked();
    }
    for (auto& control : released) control->resume();
}

} // namespace shrinkwell
