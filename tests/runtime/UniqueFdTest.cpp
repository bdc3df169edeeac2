#include "runtime/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace shrinkwell {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhateverPathTheDescriptorTakes) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd owner(raw);
        UniqueFd moved(std::move(owner));
        EXPECT_FALSE(owner.valid());
        EXPECT_EQ(moved.get(), raw);
        UniqueFd assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd released(kept);
    EXPECT_EQ(released.release(), kept);
    released.reset();
    EXPECT_TRUE(isOpen(kept)); // released: no longer ours to close
    released.reset(kept);
    released.reset(kept); // taking the same descriptor again does not close it
    EXPECT_TRUE(isOpen(kept));
    released.reset();
    EXPECT_FALSE(isOpen(kept));
    EXPECT_FALSE(UniqueFd(-1).valid());
}

} // namespace
} // namespace shrinkwell
