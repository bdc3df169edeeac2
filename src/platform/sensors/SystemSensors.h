#pragma once
// The machine's thermal state, fan speeds and temperatures, read from /sys.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// How hard the machine is pushing against its thermal limits.
enum class ThermalState { nominal, fair, serious, critical };

// One reading of the machine's sensors. Values that cannot be read are absent.
struct SensorSnapshot {
    std::optional<double> fanRPM;        // the fastest fan
    std::optional<double> fanMinimumRPM; // the first fan's range, when the driver tells it
    std::optional<double> fanMaximumRPM;
    std::optional<double> temperature; // degrees Celsius
    std::optional<double> powerWatts;
    ThermalState thermalState = ThermalState::nominal;

    bool operator==(const SensorSnapshot&) const = default;
};

// The most severe trip point that any thermal zone under <sysRoot>/class/thermal has reached:
// a critical trip gives critical, a hot trip serious, a passive (throttling) trip fair. Active trips
// only switch fans on and count as nominal. No readable zone gives nominal.
ThermalState readThermalState(const std::filesystem::path& sysRoot = "/sys");

// Fan speed, a CPU temperature and the power draw from the kernel's hwmon drivers
// (<sysRoot>/class/hwmon). Which inputs exist is decided once when the reader is opened.
class SystemSensors {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // The sentence shown when the machine offers nothing to read.
    static const std::string& unavailableMessage();

    // Nullptr when no fan, temperature or power input can be read; `problem` then receives
    // unavailableMessage(). `now` is the clock of the short reuse of the last good temperature.
    static std::unique_ptr<SystemSensors> open(const std::filesystem::path& sysRoot = "/sys",
                                               std::string* problem = nullptr, Now now = {});

    // Safe from any thread. The thermal state is left nominal: the governor fills it in.
    SensorSnapshot read();

    bool hasFan() const { return !fanInputs_.empty(); }
    bool hasTemperature() const { return !temperatureInputs_.empty(); }
    // Read once when the reader is made.
    std::optional<double> fanMinimum() const { return fanMinimum_; }

private:
    SystemSensors() = default;

    std::mutex mutex_;
    Now now_;
    std::vector<std::filesystem::path> fanInputs_;
    std::vector<std::filesystem::path> temperatureInputs_;
    std::optional<std::filesystem::path> powerInput_;
    std::optional<double> fanMinimum_;
    std::optional<double> fanMaximum_;
    struct Measured {
        double value;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<Measured> lastTemperature_;
};

} // namespace shrinkwell
