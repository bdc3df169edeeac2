// Fan, temperature and power readings over a fake sysfs tree.
#include "platform/sensors/SystemSensors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

// Builds a small sysfs tree in a temporary folder and hands it to SystemSensors as its root, so
// readings don't depend on the machine. Tests write chips, inputs and thermal zones as files, then
// open the sensors and read them. Files can be rewritten between reads to imitate a changing
// sensor. Time comes from the clock field, which moves only when a test advances it. The sensors
// keep a callback to this object, so it must stay in place and outlive them.
struct FakeSys {
    TempDir dir;
    std::chrono::steady_clock::time_point clock{};

    fs::path root() const { return dir.path(); }
    // Adds the newline that sysfs values end with, so the reader has to cope with it as on a real
    // system.
    void put(const std::string& relative, const std::string& value) { writeFile(dir / relative, value + "\n"); }
    void chip(int n, const std::string& name) { put("class/hwmon/hwmon" + std::to_string(n) + "/name", name); }
    void value(int chip, const std::string& file, const std::string& value) {
        put("class/hwmon/hwmon" + std::to_string(chip) + "/" + file, value);
    }
    std::unique_ptr<SystemSensors> open(std::string* problem = nullptr) {
        // Captures this rather than a copy of the time, so a later change to clock is seen by
        // sensors that are already open.
        return SystemSensors::open(root(), problem, [this] { return clock; });
    }
};

} // namespace

TEST(SystemSensors, NothingToReadIsSaidPlainly) {
    FakeSys sys;
    sys.chip(0, "acpi_fan"); // a chip without any input
    std::string problem;
    EXPECT_EQ(sys.open(&problem), nullptr);
    EXPECT_EQ(problem, SystemSensors::unavailableMessage());
    EXPECT_NE(problem.find("quiet mode is not available"), std::string::npos);
    // Also covers a root that does not exist, and a caller that passes no place for the message.
    EXPECT_EQ(SystemSensors::open(sys.root() / "missing"), nullptr);
}

TEST(SystemSensors, FastestFanAndFirstFanRange) {
    FakeSys sys;
    sys.chip(0, "nct6775");
    sys.value(0, "fan1_input", "1800");
    sys.value(0, "fan1_min", "600");
    sys.value(0, "fan1_max", "5000");
    sys.value(0, "fan2_input", "2400");
    sys.value(0, "fan3_input", "garbage"); // an input that does not read is not used
    auto sensors = sys.open();
    ASSERT_NE(sensors, nullptr);
    EXPECT_TRUE(sensors->hasFan());
    EXPECT_FALSE(sensors->hasTemperature());
    auto s = sensors->read();
    // The speed is the highest of all fans, 2400 from fan2, while the range below comes from fan1,
    // the first fan.
    EXPECT_EQ(s.fanRPM, 2400.0);
    EXPECT_EQ(s.fanMinimumRPM, 600.0);
    EXPECT_EQ(s.fanMaximumRPM, 5000.0);
    EXPECT_EQ(s.temperature, std::nullopt);
    EXPECT_EQ(s.thermalState, ThermalState::nominal);
}

TEST(SystemSensors, FanlessMachineStillReadsTemperatureAndPower) {
    FakeSys sys;
    sys.chip(0, "coretemp");
    // Temperatures are in thousandths of a degree, so 55000 reads as 55.0.
    sys.value(0, "temp1_input", "55000");
    sys.chip(1, "amdgpu");
    // Power is in millionths of a watt, so 12500000 reads as 12.5.
    sys.value(1, "power1_average", "12500000");
    auto s = sys.open()->read();
    // Without a fan there is no value at all, which differs from a fan standing still at 0.
    EXPECT_EQ(s.fanRPM, std::nullopt);
    EXPECT_EQ(s.fanMinimumRPM, std::nullopt);
    EXPECT_EQ(s.temperature, 55.0);
    EXPECT_EQ(s.powerWatts, 12.5);
}

TEST(SystemSensors, PrefersTheCpuPackageOverOtherChips) {
    FakeSys sys;
    sys.chip(0, "nvme");
    sys.value(0, "temp1_input", "80000");
    sys.chip(1, "coretemp");
    sys.value(1, "temp1_input", "62000");
    sys.value(1, "temp1_label", "Package id 0");
    sys.value(1, "temp2_input", "40000");
    sys.value(1, "temp2_label", "Core 0");
    // The hotter nvme chip at 80 is left out because a CPU chip exists, and the package label wins
    // over the single core at 40.
    EXPECT_EQ(sys.open()->read().temperature, 62.0);

    FakeSys amd;
    amd.chip(0, "k10temp");
    amd.value(0, "temp1_input", "70000");
    amd.value(0, "temp1_label", "Tctl");
    amd.value(0, "temp2_input", "60000");
    amd.value(0, "temp2_label", "Tdie");
    // Tdie is taken over Tctl, although Tctl is listed first and is hotter.
    EXPECT_EQ(amd.open()->read().temperature, 60.0);

    FakeSys other; // no CPU chip: every temperature counts
    other.chip(0, "acpitz");
    other.value(0, "temp1_input", "45000");
    other.chip(1, "nvme");
    other.value(1, "temp1_input", "50000");
    // With two values the upper one is the median, here 50 of 45 and 50.
    EXPECT_EQ(other.open()->read().temperature, 50.0);
}

TEST(SystemSensors, MedianOfPlausibleTemperatures) {
    struct Case {
        std::vector<int> celsius;
        std::optional<double> expected;
    };
    // In the first case 15 and 130 are dropped, and the middle of 45, 50 and 60 is 50. With four
    // values the upper middle one counts, so the second gives 55 and not the average 52.5. In the
    // third nothing plausible is left, so there is no reading.
    for (const Case& c : std::vector<Case>{{{15, 45, 50, 130, 60}, 50.0}, {{45, 50, 55, 60}, 55.0}, {{20, 125}, std::nullopt}}) {
        FakeSys sys;
        sys.chip(0, "acpitz");
        // Input files are numbered from 1, so index 0 becomes temp1_input.
        for (size_t i = 0; i < c.celsius.size(); ++i)
            sys.value(0, "temp" + std::to_string(i + 1) + "_input", std::to_string(c.celsius[i] * 1000));
        EXPECT_EQ(sys.open()->read().temperature, c.expected) << ::testing::PrintToString(c.celsius);
    }
}

TEST(SystemSensors, LastGoodTemperatureBridgesShortGaps) {
    FakeSys sys;
    sys.chip(0, "coretemp");
    sys.value(0, "temp1_input", "50000");
    auto sensors = sys.open();
    EXPECT_EQ(sensors->read().temperature, 50.0);
    // A reading of 0 is not plausible, so the next read has to fall back on the earlier 50.
    sys.value(0, "temp1_input", "0");
    // The two steps lie on either side of the limit: a value 4 s old is still used, one 12 s old
    // is not.
    sys.clock += std::chrono::seconds(4);
    EXPECT_EQ(sensors->read().temperature, 50.0);
    sys.clock += std::chrono::seconds(8); // 12 s after the good value; the reuse did not refresh it
    EXPECT_EQ(sensors->read().temperature, std::nullopt);
}

TEST(SystemSensors, ThermalStateFromTripPoints) {
    struct Case {
        int temp;
        ThermalState expected;
    };
    // 85000 and 105000 sit exactly on their trip points, so reaching a point is enough. 96000 is
    // past "hot" but short of "critical" and gives serious.
    for (const Case& c : std::vector<Case>{{40000, ThermalState::nominal},
                                           {60000, ThermalState::nominal}, // only the active trip: fans on
                                           {85000, ThermalState::fair},
                                           {96000, ThermalState::serious},
                                           {105000, ThermalState::critical}}) {
        FakeSys sys;
        sys.put("class/thermal/thermal_zone0/temp", std::to_string(c.temp));
        // The last passive point, at 0, must be ignored: every temperature is above it, so 40000
        // would otherwise come out as fair.
        const std::pair<const char*, int> trips[] = {{"active", 55000}, {"passive", 85000}, {"hot", 95000},
                                                     {"critical", 105000}, {"passive", 0}};
        for (int i = 0; i < 5; ++i) {
            // A trip point is spread over two files, its type and its temperature, which belong
            // together by their shared number.
            sys.put("class/thermal/thermal_zone0/trip_point_" + std::to_string(i) + "_type", trips[i].first);
            sys.put("class/thermal/thermal_zone0/trip_point_" + std::to_string(i) + "_temp", std::to_string(trips[i].second));
        }
        // A cool second zone never lowers what the hot one says.
        sys.put("class/thermal/thermal_zone1/temp", "30000");
        // At 30000 this zone is far below its only trip point and is nominal by itself, so the
        // result has to be the worst state of the zones.
        sys.put("class/thermal/thermal_zone1/trip_point_0_type", "critical");
        sys.put("class/thermal/thermal_zone1/trip_point_0_temp", "100000");
        EXPECT_EQ(readThermalState(sys.root()), c.expected) << c.temp;
    }
    // A system without thermal zones counts as nominal rather than as an error.
    EXPECT_EQ(readThermalState("/nonexistent"), ThermalState::nominal);
}
