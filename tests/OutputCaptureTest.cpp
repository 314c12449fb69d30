#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "OutputCapture.h"

// A capture that ends without being taken (as when an ASSERT leaves the test)
// lets the next one start: two captures of a stream at once would abort.
TEST(OutputCaptureTest, UntakenCaptureEndsWithItsObject) {
    {
        StdoutCapture abandonedOut;
        StderrCapture abandonedErr;
        std::cout << "lost" << std::endl;
        std::cerr << "lost" << std::endl;
    }
    StdoutCapture out;
    StderrCapture err;
    std::cout << "out" << std::endl;
    std::fputs("c out\n", stdout);
    std::cerr << "err" << std::endl;
    EXPECT_EQ(err.take(), "err\n");
    EXPECT_EQ(out.take(), "out\nc out\n");
}
