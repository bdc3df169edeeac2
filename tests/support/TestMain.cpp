#include <gtest/gtest.h>

// CTest runs several tests per process. A run in which any test skipped (no shared fixtures, no
// ffmpeg) ends with its own exit code, so CTest reports the group skipped rather than passed and a
// count of passes never hides a test that did not run; the output names each. A failure anywhere
// still ends it as failed.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    constexpr int someTestSkipped = 77;
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return someTestSkipped;
    return result;
}
