#pragma once
// Scheduling classes of work and the nice values they map to.

namespace shrinkwell {

// Scheduling class of a piece of work (a child process, a worker). On Linux each class is a
// nice value; raising it back towards 0 later needs CAP_SYS_NICE, so lower classes stick.
enum class QualityOfService { userInteractive, userInitiated, defaultClass, utility, background };

constexpr int niceValue(QualityOfService qos) {
    switch (qos) {
    case QualityOfService::userInteractive:
    case QualityOfService::userInitiated:
    case QualityOfService::defaultClass: return 0;
    case QualityOfService::utility: return 5;
    case QualityOfService::background: return 10;
    }
    return 0;
}

// The nice value of work moved to background priority while it runs (quiet mode).
constexpr int backgroundNiceValue = 19;

// Makes the calling thread user-interactive: the window's thread. Same nice value as the rest, but the
// scheduler is asked for a short time slice, so the thread is run soon after it wakes instead of
// behind every busy thread of the machine (its share of the processor stays the same). Threads and
// programs it starts later get the usual slice. False where the kernel cannot set a slice (before
// Linux 6.12 the call fails and changes nothing).
bool makeThisThreadInteractive();
// Whether makeThisThreadInteractive was called on this thread (whatever the kernel answered).
bool isThisThreadInteractive();

} // namespace shrinkwell
