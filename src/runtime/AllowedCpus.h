#pragma once
// The CPUs this process may run on, and how many workers of each kind fit in them.
#include <sched.h>

#include <string>

namespace shrinkwell {

class AllowedCpus {
public:
    // This process's set as the calling thread sees it (taskset, a container's CPU set).
    static AllowedCpus ofThisProcess();
    // `allowed` as sched_getaffinity gives it; `online` the machine's CPU count.
    AllowedCpus(const cpu_set_t& allowed, int online);

    // How many CPUs are allowed; at least 1.
    int count() const { return count_; }
    // Fewer CPUs than the machine has.
    bool restricted() const { return count_ < online_; }
    // `wanted` workers, but never more than there are CPUs; at least 1.
    int atMost(int wanted) const;
    // The thread settings for an x265 video encoder of pictures `pictureHeight` high in this set, ""
    // when x265's own choice fits. In a narrower set the encoder runs frame threads alone (pool
    // threads are kept inside the set, see AllowedCpus.cpp, but a pool changes the copies' sizes);
    // no more of them than x265 itself runs without a pool (one per two rows of 64-pixel blocks),
    // since each frame thread more costs the copy size.
    std::string x265Threads(int pictureHeight) const;

private:
    int count_ = 1;
    int online_ = 1;
};

} // namespace shrinkwell
