#include "runtime/AllowedCpus.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

// x265 moves each thread of its pools onto every CPU of the machine's NUMA node through libnuma,
// out of a narrower set the process was given (taskset). This definition, exported by every
// program (see runtime's CMakeLists.txt), comes first in the symbol lookup: it lets libnuma do
// its work and then keeps the thread inside the CPUs it had, so encoders can use their pools.
struct bitmask;
extern "C" int numa_run_on_node_mask(struct bitmask* nodes) {
    using Libnuma = int (*)(struct bitmask*);
    static const auto libnuma = reinterpret_cast<Libnuma>(dlvsym(RTLD_NEXT, "numa_run_on_node_mask", "libnuma_1.2"));
    cpu_set_t given;
    const bool known = sched_getaffinity(0, sizeof given, &given) == 0;
    const int result = libnuma ? libnuma(nodes) : 0;
    cpu_set_t now;
    if (known && sched_getaffinity(0, sizeof now, &now) == 0) {
        CPU_AND(&now, &now, &given);
        sched_setaffinity(0, sizeof now, CPU_COUNT(&now) > 0 ? &now : &given);
    }
    return result;
}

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
