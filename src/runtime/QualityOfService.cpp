#include "runtime/QualityOfService.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace shrinkwell {

namespace {

// The kernel's struct for sched_setattr(2); the C library has no wrapper for it.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = SCHED_OTHER;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0; // for SCHED_OTHER: the time slice asked for, in nanoseconds
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

constexpr std::uint64_t resetOnFork = 0x01;     // SCHED_FLAG_RESET_ON_FORK
constexpr std::uint64_t interactiveSlice = 500'000; // a sixth of the usual slice on a desktop

thread_local bool interactive = false;

} // namespace

bool makeThisThreadInteractive() {
    interactive = true;
    SchedulingAttributes attributes;
    attributes.flags = resetOnFork; // a kept policy would keep its old reset-on-fork too
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0); // the slice comes with a nice value: keep the one it runs at
    if (nice == -1 && errno != 0) return false;
    attributes.nice = nice;
    attributes.runtime = interactiveSlice;
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}

bool isThisThreadInteractive() { return interactive; }

} // namespace shrinkwell
