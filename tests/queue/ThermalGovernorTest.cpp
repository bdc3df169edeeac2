// Quiet mode: the duty rule, and the pause cycles over attached encoders run on a virtual clock.
#include "queue/ThermalGovernor.h"

#include "tools/ProcessControl.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono;

namespace {

using Time = QuietRegulator::Time;
// An hour past the clock's zero, so the start of a test cannot be confused with a default Time.
const Time t0 = Time{} + hours(1);

// Leaves the temperature empty unless given, so the fan speed alone decides.
SensorSnapshot fan(double rpm, std::optional<double> temperature = std::nullopt) {
    SensorSnapshot s;
    s.fanRPM = rpm;
    s.temperature = temperature;
    return s;
}

// The fan speed stays empty, which is what sends the regulator to the thermal state.
SensorSnapshot noFan(ThermalState state) {
    SensorSnapshot s;
    s.thermalState = state;
    return s;
}

// Quiet mode on with a fan limit of 3000 RPM, the base of the overshoot figures below.
const QuietSettings on{true, 3000};

} // namespace

// The factor is 1 minus the overshoot, kept between 0.5 and 0.9. At 3300 the overshoot is 300 /
// 3000, giving 0.9; at 3900 it is 0.3, giving 0.7; at 5000 it would give 0.33, so 0.5 applies. The
// reading after nine seconds changes nothing.
TEST(QuietRegulator, LowersByOvershootAtMostEveryTenSeconds) {
    QuietRegulator r;
    EXPECT_DOUBLE_EQ(r.decide(fan(3300), on, t0).duty, 0.9);
    EXPECT_DOUBLE_EQ(r.decide(fan(3300), on, t0 + seconds(9)).duty, 0.9);
    EXPECT_DOUBLE_EQ(r.decide(fan(3900), on, t0 + seconds(10)).duty, 0.9 * 0.7);
    EXPECT_DOUBLE_EQ(r.decide(fan(5000), on, t0 + seconds(20)).duty, 0.9 * 0.7 * 0.5);
    // Too hot only by temperature: the overshoot is negative and the factor is capped at 0.9.
    QuietRegulator hot;
    EXPECT_DOUBLE_EQ(hot.decide(fan(1000, 101), on, t0).duty, 0.9);
}

// A rise adds 0.12 and needs both a fan more than 250 RPM under the limit and 20 seconds since the
// last rise. At 30 seconds only ten have passed since the step to 0.62, so it holds.
TEST(QuietRegulator, RisesOnlyWellBelowTheLimitAndSlowly) {
    QuietRegulator r;
    r.duty = 0.5;
    r.lastIncrease = t0;
    EXPECT_DOUBLE_EQ(r.decide(fan(2900), on, t0 + seconds(30)).duty, 0.5); // within 250 of the limit: hold
    EXPECT_DOUBLE_EQ(r.decide(fan(2800), on, t0 + seconds(30)).duty, 0.5); // 200 below is still within 250
    EXPECT_DOUBLE_EQ(r.decide(fan(2700), on, t0 + seconds(19)).duty, 0.5);
    EXPECT_DOUBLE_EQ(r.decide(fan(2700), on, t0 + seconds(20)).duty, 0.62);
    EXPECT_DOUBLE_EQ(r.decide(fan(2700), on, t0 + seconds(30)).duty, 0.62);
    // 0.95 + 0.12 would be 1.07; the duty stops at 1.
    r.duty = 0.95;
    EXPECT_DOUBLE_EQ(r.decide(fan(2700), on, t0 + seconds(60)).duty, 1.0);
}

// The samples are one second apart and the fan is below its limit, so heat alone overrides the
// ten-second wait. Each lowers by the factor 0.9 until the 22nd, where 0.098 is raised to the
// floor of 0.1.
TEST(QuietRegulator, AtAHundredDegreesEverySampleLowersToTheFloor) {
    QuietRegulator r;
    double expected = 1.0;
    for (int i = 0; i < 30; ++i) {
        expected = std::max(expected * 0.9, 0.1);
        ASSERT_DOUBLE_EQ(r.decide(fan(2000, 101), on, t0 + seconds(i)).duty, expected) << i;
    }
    EXPECT_DOUBLE_EQ(r.duty, 0.1);
}

TEST(QuietRegulator, UnreachableAfterAMinuteAtTheFloor) {
    QuietRegulator r;
    // Starts at the floor, so the first sample begins the minute. Falling below the limit at 2900
    // clears both the flag and the timer, although that is too close to the limit for the duty to
    // rise.
    r.duty = 0.1;
    EXPECT_FALSE(r.decide(fan(4000), on, t0).unreachable);
    EXPECT_FALSE(r.decide(fan(4000), on, t0 + seconds(59)).unreachable);
    EXPECT_TRUE(r.decide(fan(4000), on, t0 + seconds(60)).unreachable);
    EXPECT_FALSE(r.decide(fan(2900), on, t0 + seconds(61)).unreachable);
    EXPECT_FALSE(r.floorReachedAt);
}

// Both fair and serious lower by the factor 0.8 under the same ten-second wait, so the reading at
// five seconds is held: 0.8, then 0.64. Nominal lets the duty rise by the usual 0.12 to 0.76.
TEST(QuietRegulator, WithoutAFanTheThermalStateDecides) {
    QuietRegulator r;
    EXPECT_DOUBLE_EQ(r.decide(noFan(ThermalState::fair), on, t0).duty, 0.8);
    EXPECT_DOUBLE_EQ(r.decide(noFan(ThermalState::serious), on, t0 + seconds(5)).duty, 0.8);
    EXPECT_DOUBLE_EQ(r.decide(noFan(ThermalState::fair), on, t0 + seconds(10)).duty, 0.64);
    EXPECT_DOUBLE_EQ(r.decide(noFan(ThermalState::nominal), on, t0 + seconds(30)).duty, 0.76);
}

TEST(QuietRegulator, OffResetsAndReportsFullDuty) {
    QuietRegulator r;
    // Brings the duty to 0.5 and records a decrease, so that there is something for switching off
    // to reset.
    r.decide(fan(5000), on, t0);
    EXPECT_EQ(r.decide(fan(5000), QuietSettings{false, 3000}, t0 + seconds(1)), (QuietStatus{false, 1.0, false}));
    EXPECT_DOUBLE_EQ(r.duty, 1.0);
    EXPECT_FALSE(r.lastDecrease);
}

namespace {

// Records what the governor does, in order, and stands in for time: each wait only moves a
// virtual clock. After `budget` waits the loop is held until the test stops it.
struct Harness {
    // Guards the log, the clock and the wait counters, which the test and the governor's loop both
    // use. It is not recursive: nothing may call into the governor while holding it, since the
    // controls write to the log.
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::string> log;
    Time clock = t0;
    // Counts finished waits, so during a wait it is that wait's index from 0, the key used in
    // atWait.
    int waits = 0;
    int budget = 0;
    bool held = false;
    std::map<int, std::function<void()>> atWait; // runs inside the wait with that index
    std::atomic<ThermalState> thermal{ThermalState::nominal};
    TempDir sys;
    std::shared_ptr<SystemSensors> sensors;

    explicit Harness(int fanRPM) {
        // The fan file is written before the sensors are opened, so that it is there to be found.
        setFan(fanRPM);
        sensors = SystemSensors::open(sys.path());
    }
    // Follows the Linux hwmon layout, where a fan's speed is a plain number of RPM in a text file.
    void setFan(int rpm) { writeFile(sys / "class/hwmon/hwmon0/fan1_input", std::to_string(rpm) + "\n"); }
    void note(std::string entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }

    ThermalGovernor::Environment environment() {
        ThermalGovernor::Environment env;
        env.thermalState = [this] { return thermal.load(); };
        env.now = [this] {
            std::lock_guard lock(mutex);
            return clock;
        };
        env.wait = [this](nanoseconds d, const std::stop_token& stop) {
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                // Adding half a millisecond before the cast, which truncates, rounds to the
                // nearest. A pause worked out from a fractional duty as 399.9999 ms is thus logged
                // as 400.
                log.push_back("wait " + std::to_string(duration_cast<milliseconds>(d + microseconds(500)).count()));
                clock += d;
                if (auto it = atWait.find(waits); it != atWait.end()) hook = it->second;
            }
            // Runs without the lock, because hooks call detach or configure, which log through the
            // fake controls and would otherwise deadlock. The wait is already logged and the clock
            // moved on, so a hook's effects appear after its wait entry.
            if (hook) hook();
            std::unique_lock lock(mutex);
            // With a budget of 4 the first four waits return at once and the fifth is held.
            if (++waits <= budget) return true;
            held = true;
            changed.notify_all();
            // The predicate is never true, so only the stop request or the timeout ends this wait;
            // the notification above is for runUntilHeld.
            changed.wait_for(lock, stop, seconds(60), [] { return false; }); // until stopped; a minute at most
            return false;
        };
        return env;
    }

    bool runUntilHeld(ThermalGovernor& governor, int waitBudget) {
        {
            std::lock_guard lock(mutex);
            // Set before the loop starts, or its first wait could already be held by a budget of
            // 0.
            budget = waitBudget;
        }
        // Logs the speed, or -1 without a fan, and the duty as a rounded percentage.
        governor.start([this](const SensorSnapshot& s, const QuietStatus& q) {
            note("sample " + std::to_string(int(s.fanRPM.value_or(-1))) + (q.enabled ? " on " : " off ") +
                 std::to_string(int(q.duty * 100 + 0.5)));
        });
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, seconds(60), [this] { return held; });
    }
};

// Holds the harness by reference, so the harness must outlive the governor and its controls; the
// tests declare it first.
struct FakeControl : ProcessControl {
    FakeControl(Harness& h, std::string name) : h(h), name(std::move(name)) {}
    void suspend() override { h.note("suspend " + name); }
    void resume() override { h.note("resume " + name); }
    void setBackground(bool b) override { h.note(std::string(b ? "background " : "foreground ") + name); }
    Harness& h;
    std::string name;
};

using Log = std::vector<std::string>;

} // namespace

TEST(ThermalGovernor, PausesTheEncoderForTheRestOfEachSecond) {
    Harness h(4200); // overshoot 0.4: duty 0.6 at once
    ThermalGovernor governor(h.sensors, h.environment());
    governor.configure(on);
    auto token = governor.attach(std::make_shared<FakeControl>(h, "A"));
    EXPECT_NE(token, 0u);
    // The first wait is a full second because no sample has been taken. After that a cycle is a
    // 400 ms pause and 600 ms of running for duty 0.6. The second sample comes one second after
    // the first, too soon to lower the duty again.
    ASSERT_TRUE(h.runUntilHeld(governor, 4));
    governor.stop();
    EXPECT_EQ(h.log, (Log{"background A",
                          "resume A", "wait 1000", "sample 4200 on 60", "suspend A", "wait 400", "resume A",
                          "resume A", "wait 600", "sample 4200 on 60", "suspend A", "wait 400", "resume A",
                          "resume A", "wait 600", // held here until stop
                          "resume A"}));
    governor.detach(token); // already released by stop: nothing more happens
    EXPECT_EQ(h.log.size(), 16u);
}

TEST(ThermalGovernor, NeverPausesWhenOffOrAtFullDuty) {
    Harness h(5000);
    ThermalGovernor governor(h.sensors, h.environment());
    auto token = governor.attach(std::make_shared<FakeControl>(h, "A"));
    ASSERT_TRUE(h.runUntilHeld(governor, 2));
    // Detaching while the loop is held writes the last resume; stop then finds no control left and
    // adds nothing.
    governor.detach(token);
    governor.stop();
    EXPECT_EQ(h.log, (Log{"foreground A", "resume A", "wait 1000", "sample 5000 off 100", "resume A", "wait 1000",
                          "sample 5000 off 100", "resume A", "wait 1000", "resume A"}));
}

TEST(ThermalGovernor, EveryAttachedControlIsThrottledAndDetachedByItsOwnToken) {
    Harness h(4200);
    ThermalGovernor governor(h.sensors, h.environment());
    governor.configure(on);
    auto a = governor.attach(std::make_shared<FakeControl>(h, "A"));
    auto b = governor.attach(std::make_shared<FakeControl>(h, "B"));
    // Equal tokens would let the end of one encoder release the other.
    ASSERT_NE(a, b);
    // During the first pause A's encoder ends; B must stay throttled.
    h.atWait[1] = [&] { governor.detach(a); };
    // The waits are 1000, 400, 600 and 400 ms, so the budget of 3 holds the loop inside a pause,
    // with B suspended when stop arrives.
    ASSERT_TRUE(h.runUntilHeld(governor, 3));
    governor.stop();
    EXPECT_EQ(h.log, (Log{"background A", "background B",
                          "resume A", "resume B", "wait 1000", "sample 4200 on 60", "suspend A", "suspend B",
                          "wait 400", "resume A", // detach(a)
                          "resume A", "resume B", // end of the pause
                          "resume B", "wait 600", "sample 4200 on 60", "suspend B",
                          "wait 400", // held here: stopping still ends the pause with a resume
                          "resume B", "resume B"}));
}

TEST(ThermalGovernor, TurningQuietModeOffDuringAPauseLiftsPriorityAtOnce) {
    Harness h(4200);
    ThermalGovernor governor(h.sensors, h.environment());
    governor.configure(on);
    auto token = governor.attach(std::make_shared<FakeControl>(h, "A"));
    // Wait 1 is the first pause. The priority and the resume follow within configure itself, but
    // the cycle keeps its planned 600 ms; the next sample is the first to report full duty.
    h.atWait[1] = [&] { governor.configure(QuietSettings{false, 3000}); };
    ASSERT_TRUE(h.runUntilHeld(governor, 3));
    governor.stop();
    EXPECT_EQ(h.log, (Log{"background A", "resume A", "wait 1000", "sample 4200 on 60", "suspend A", "wait 400",
                          "foreground A", "resume A",
                          "resume A", "wait 600", "sample 4200 off 100",
                          "resume A", "wait 1000", "resume A"}));
    governor.detach(token);
}

TEST(ThermalGovernor, ANewLimitActsOnTheNextSample) {
    Harness h(3300);
    ThermalGovernor governor(h.sensors, h.environment());
    governor.configure(on);
    // Second sample: within 10 s of the first decrease, but the limit changed in between.
    h.atWait[2] = [&] { governor.configure(QuietSettings{true, 2200}); };
    // Five waits pass: 1000, then 100 and 900 at duty 0.9, then 550 and 450 at 0.45. The sixth is
    // held after the third sample.
    ASSERT_TRUE(h.runUntilHeld(governor, 5));
    governor.stop();
    Log samples;
    for (const auto& e : h.log)
        if (e.rfind("sample", 0) == 0) samples.push_back(e);
    // 0.9, then 0.9 * 0.5 (overshoot 1100 / 2200), then held for 10 s.
    EXPECT_EQ(samples, (Log{"sample 3300 on 90", "sample 3300 on 45", "sample 3300 on 45"}));
}

TEST(ThermalGovernor, WithoutSensorsSamplesCarryTheThermalState) {
    Harness h(0);
    h.thermal = ThermalState::serious;
    std::vector<SensorSnapshot> seen;
    // With no sensors the snapshot can only be filled from the environment's thermalState.
    ThermalGovernor governor(nullptr, h.environment());
    EXPECT_FALSE(governor.hasSensors());
    governor.configure(on);
    {
        std::lock_guard lock(h.mutex);
        // This test needs its own callback, so it sets the budget itself, under the lock. One free
        // wait leads to exactly one sample before the next wait is held.
        h.budget = 1;
    }
    governor.start([&](const SensorSnapshot& s, const QuietStatus& q) {
        seen.push_back(s);
        EXPECT_DOUBLE_EQ(q.duty, 0.8);
    });
    {
        std::unique_lock lock(h.mutex);
        ASSERT_TRUE(h.changed.wait_for(lock, seconds(60), [&] { return h.held; }));
    }
    // The callback fills the vector on the loop's thread without a lock, so it is read only after
    // the stop.
    governor.stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], noFan(ThermalState::serious));
}

// The queue starts and stops the governor on the window's thread: the loop runs on a thread that
// thread did not start, kept between runs, so no stop joins one.
TEST(ThermalGovernor, TheLoopRunsOnAThreadTheWindowsThreadDidNotStart) {
    Harness h(5000);
    EXPECT_TRUE(startedElsewhere("Shrinkwell.fan", [&] {
        auto governor = std::make_shared<ThermalGovernor>(h.sensors, h.environment());
        for (int run = 0; run < 2; ++run) { // the second run finds the first's thread there
            // The budget is still 0, so a run that reaches its first wait is held there until stop
            // ends it.
            governor->start({});
            governor->stop();
        }
        // Returning the governor keeps it alive after the lambda ends.
        return governor;
    }));
}
