#include <gtest/gtest.h>

// A run in which every test skipped (no shared fixtures, no ffmpeg) ends with its own exit code, so
// CTest reports it skipped rather than passed; a failure anywhere still ends it as failed.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const auto& run = *testing::UnitTest::GetInstance();
    constexpr int everyTestSkipped = 77;
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return everyTestSkipped;
    return result;
}
