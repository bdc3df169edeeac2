/*
 * Closes the old descriptor before taking the new one; resetting to the number already held closes
 * nothing.
 */
#include "runtime/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

namespace shrinkwell {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

UniqueFd UniqueFd::duplicateOf(int fd) noexcept { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

} // namespace shrinkwell
