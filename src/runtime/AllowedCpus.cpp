#include "runtime/AllowedCpus.h"

#include <unistd.h>

#include <algorithm>

namespace shrinkwell {

AllowedCpus AllowedCpus::ofThisProcess() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        // Unknown: every online CPU.
        for (long cpu = 0; cpu < std::min<long>(online, CPU_SETSIZE); ++cpu) CPU_SET(cpu, &allowed);
    }
    return AllowedCpus(allowed, online > 0 ? int(online) : 1);
}

AllowedCpus::AllowedCpus(const cpu_set_t& allowed, int online)
    : count_(std::max(CPU_COUNT(&allowed), 1)), online_(std::max({online, CPU_COUNT(&allowed), 1})) {}

int AllowedCpus::atMost(int wanted) const { return std::clamp(wanted, 1, count_); }

std::string AllowedCpus::x265Threads(int pictureHeight) const {
    if (!restricted()) return "";
    const int blockRows = (std::max(pictureHeight, 1) + 63) / 64;
    return "pools=none:frame-threads=" + std::to_string(atMost((blockRows + 1) / 2));
}

} // namespace shrinkwell
