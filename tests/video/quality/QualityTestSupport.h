#pragma once
// What the tests of real quality runs share: the tools as the application finds them, with its
// own VMAF scorer.
#include "tools/Toolchain.h"

#include <gtest/gtest.h>

namespace shrinkwell::test {

class WithQualityTools : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            tools = Toolchain::discover();
        } catch (const std::exception& e) {
            GTEST_SKIP() << e.what();
        }
        if (!tools.vmaf) GTEST_SKIP() << "shrinkwell-vmaf is not in the tool folder.";
    }
    Toolchain tools;
};

} // namespace shrinkwell::test
