#include "runtime/UniqueFd.h"

#include <unistd.h>

namespace shrinkwell {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

} // namespace shrinkwell
