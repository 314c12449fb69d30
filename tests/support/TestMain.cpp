#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Death tests re-run the test binary, so that windows, threads and GL
    // state of the parent never leak into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
