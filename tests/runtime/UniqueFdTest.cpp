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

// A child started while the copy is open must not inherit it.
TEST(UniqueFd, ACopyIsClosedOnExec) {
    const UniqueFd original(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd copy = UniqueFd::duplicateOf(original.get());
    ASSERT_TRUE(copy.valid());
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(::fcntl(copy.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(UniqueFd::duplicateOf(-1).valid());
}

} // namespace
} // namespace shrinkwell
