/*
 * Reads fans, temperatures and power from the sysfs tree under a given root. open() searches the
 * hwmon chips once and keeps the paths that gave an integer; read() then reads just those files
 * again, so a sensor that appears later needs a new open(). readThermalState() is separate: it
 * keeps nothing and walks the thermal zones on each call. An unreadable or malformed file counts
 * as absent throughout, not as zero.
 */
#include "platform/sensors/SystemSensors.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> readLine(const fs::path& file) {
    UninheritedInput in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

std::optional<long long> readInteger(const fs::path& file) {
    auto line = readLine(file);
    if (!line || line->empty()) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(line->data(), line->data() + line->size(), value);
    // The whole line must be a number: "45000" passes, while "12.5", "N/A" and a value too large
    // for long long give nothing.
    if (ec != std::errc() || end != line->data() + line->size()) return std::nullopt;
    return value;
}

// "hwmon12" -> ("hwmon", 12), "fan2_input" -> ("fan", 2): sysfs numbers sort as numbers, not text.
struct Numbered {
    std::string prefix;
    long number = -1;
    std::string suffix;
};

std::optional<Numbered> splitNumber(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The length test demands at least one character between prefix and suffix and keeps the
    // subtractions below from wrapping. "fan2_input" has 10 characters against 3 + 6 and leaves
    // "2"; "fan_input" has 9 and is refused.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    long number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return Numbered{prefix, number, suffix};
}

// Entries of `folder` named <prefix><number><suffix>, in numeric order.
std::vector<std::pair<long, fs::path>> numberedEntries(const fs::path& folder, const std::string& prefix,
                                                       const std::string& suffix) {
    std::vector<std::pair<long, fs::path>> found;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a missing folder gives an empty list, and a failure
    // midway keeps the entries found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto n = splitNumber(it->path().filename().string(), prefix, suffix))
            found.emplace_back(n->number, it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

struct Chip {
    fs::path folder;
    std::string name;
    // These are the names of the Intel and AMD processor temperature drivers. A chip without a
    // readable name has an empty one and is never taken for a CPU.
    bool isCPU() const { return name == "coretemp" || name == "k10temp" || name == "zenpower"; }
};

std::vector<Chip> hwmonChips(const fs::path& sysRoot) {
    std::vector<Chip> chips;
    for (auto& [number, folder] : numberedEntries(sysRoot / "class" / "hwmon", "hwmon", "")) {
        // Older drivers keep their files one level down, under "device".
        fs::path base = folder;
        std::error_code ec;
        if (!fs::exists(base / "name", ec) && fs::exists(base / "device" / "name", ec)) base /= "device";
        chips.push_back({base, readLine(base / "name").value_or("")});
    }
    return chips;
}

std::vector<fs::path> temperatureInputs(const std::vector<Chip>& chips) {
    std::vector<fs::path> cpu, cpuPackage, cpuControl, all;
    for (const auto& chip : chips) {
        for (auto& [n, input] : numberedEntries(chip.folder, "temp", "_input")) {
            // An input that gives no integer now is left out for the life of the sensors object.
            if (!readInteger(input)) continue;
            all.push_back(input);
            if (!chip.isCPU()) continue;
            cpu.push_back(input);
            std::string label = readLine(chip.folder / ("temp" + std::to_string(n) + "_label")).value_or("");
            // This is a prefix test, so "Package id 0" and "Package id 1" of a two-socket machine
            // are both kept. An input without a label counts only as a plain CPU reading.
            if (label.rfind("Package id", 0) == 0 || label == "Tdie") cpuPackage.push_back(input);
            else if (label == "Tctl") cpuControl.push_back(input);
        }
    }
    // The package sensor is the one that follows the encoder's load; per-core values only add noise.
    if (!cpuPackage.empty()) return cpuPackage;
    // Tctl comes after Tdie because on some AMD processors it carries an offset above the real die
    // temperature.
    if (!cpuControl.empty()) return cpuControl;
    if (!cpu.empty()) return cpu;
    // With no readable CPU input, whatever other chips report has to serve.
    return all;
}

std::optional<fs::path> powerInput(const std::vector<Chip>& chips) {
    std::optional<fs::path> first;
    for (const auto& chip : chips) {
        for (const char* suffix : {"_input", "_average"}) {
            auto inputs = numberedEntries(chip.folder, "power", suffix);
            for (auto& [n, input] : inputs) {
                if (!readInteger(input)) continue;
                // A CPU chip wins even when another was found earlier: with a graphics card on
                // hwmon0 and zenpower on hwmon3, the zenpower input is returned. Otherwise the
                // first readable input stands, and within one chip "_input" is tried before
                // "_average".
                if (chip.isCPU()) return input;
                if (!first) first = input;
            }
        }
    }
    return first;
}

ThermalState severity(const std::string& tripType) {
    if (tripType == "critical") return ThermalState::critical;
    if (tripType == "hot") return ThermalState::serious;
    if (tripType == "passive") return ThermalState::fair;
    // Other trip types, such as "active", and a missing type do not raise the state.
    return ThermalState::nominal;
}

} // namespace

ThermalState readThermalState(const fs::path& sysRoot) {
    ThermalState worst = ThermalState::nominal;
    for (auto& [n, zone] : numberedEntries(sysRoot / "class" / "thermal", "thermal_zone", "")) {
        auto temp = readInteger(zone / "temp");
        // A zone without a reading is skipped, so nominal is also the answer when no zone can be
        // read at all.
        if (!temp) continue;
        for (auto& [k, tripTemp] : numberedEntries(zone, "trip_point_", "_temp")) {
            auto limit = readInteger(tripTemp);
            // Unused trip slots read 0 or a negative value.
            if (!limit || *limit <= 0 || *temp < *limit) continue;
            auto type = readLine(zone / ("trip_point_" + std::to_string(k) + "_type")).value_or("");
            // Each reached trip counts and the worst wins, which relies on ThermalState being
            // ordered from mild to severe. A zone at 96000 with a passive trip at 95000 and a
            // critical one at 105000 gives fair.
            worst = std::max(worst, severity(type));
        }
    }
    return worst;
}

const std::string& SystemSensors::unavailableMessage() {
    static const std::string message =
        "No fan speed or temperature can be read on this computer, so quiet mode is not available. "
        "Loading the sensor drivers for this machine (for example with the lm-sensors package) may make them readable.";
    return message;
}

std::unique_ptr<SystemSensors> SystemSensors::open(const fs::path& sysRoot, std::string* problem, Now now) {
    auto chips = hwmonChips(sysRoot);
    std::unique_ptr<SystemSensors> sensors(new SystemSensors());
    sensors->now_ = now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); });
    for (const auto& chip : chips) {
        for (auto& [n, input] : numberedEntries(chip.folder, "fan", "_input")) {
            // A stopped fan that reads 0 still counts as readable and is kept.
            if (!readInteger(input)) continue;
            // The limits come from the first readable fan alone, and either stays unset when its
            // file is missing.
            if (sensors->fanInputs_.empty()) {
                std::string stem = "fan" + std::to_string(n);
                if (auto v = readInteger(chip.folder / (stem + "_min"))) sensors->fanMinimum_ = double(*v);
                if (auto v = readInteger(chip.folder / (stem + "_max"))) sensors->fanMaximum_ = double(*v);
            }
            sensors->fanInputs_.push_back(input);
        }
    }
    sensors->temperatureInputs_ = temperatureInputs(chips);
    sensors->powerInput_ = powerInput(chips);
    // One readable input of any of the three kinds is enough to succeed; `problem` is written only
    // on failure.
    if (sensors->fanInputs_.empty() && sensors->temperatureInputs_.empty() && !sensors->powerInput_) {
        if (problem) *problem = unavailableMessage();
        return nullptr;
    }
    return sensors;
}

SensorSnapshot SystemSensors::read() {
    // Guards lastTemperature_, which each call may read and replace.
    std::lock_guard lock(mutex_);
    SensorSnapshot snapshot;
    // The fastest fan is reported; the speed stays unset only when no fan could be read.
    for (const auto& input : fanInputs_)
        if (auto rpm = readInteger(input)) snapshot.fanRPM = std::max(snapshot.fanRPM.value_or(0.0), double(*rpm));
    snapshot.fanMinimumRPM = fanMinimum_;
    snapshot.fanMaximumRPM = fanMaximum_;

    std::vector<double> plausible;
    for (const auto& input : temperatureInputs_) {
        auto milli = readInteger(input);
        if (!milli) continue;
        // hwmon gives thousandths of a degree, so 45500 becomes 45.5.
        double celsius = double(*milli) / 1000.0;
        // Both bounds are exclusive, so a sensor stuck at 0 or 127 degrees cannot shift the
        // median.
        if (celsius > 20.0 && celsius < 125.0) plausible.push_back(celsius);
    }
    auto now = now_();
    if (!plausible.empty()) {
        std::sort(plausible.begin(), plausible.end());
        // For an even count this is the upper of the two middle values: 50 and 60 give 60, while
        // 40, 55 and 90 give 55.
        double median = plausible[plausible.size() / 2];
        // Only a fresh median renews the time, so a held value cannot extend itself. After a
        // reading at 0 s, failed reads at 4 s and 9 s still return it, and one at 10 s leaves the
        // temperature unset.
        lastTemperature_ = Measured{median, now};
        snapshot.temperature = median;
    } else if (lastTemperature_ && now - lastTemperature_->at < std::chrono::seconds(10)) {
        // A sensor that skips a beat should not make the governor think the machine cooled down.
        snapshot.temperature = lastTemperature_->value;
    }

    // hwmon gives power in microwatts, so 65000000 becomes 65 W.
    if (powerInput_)
        if (auto micro = readInteger(*powerInput_)) snapshot.powerWatts = double(*micro) / 1e6;
    return snapshot;
}

} // namespace shrinkwell
