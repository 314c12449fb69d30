#ifndef KORVEL_TESTS_OUTPUTCAPTURE_H
#define KORVEL_TESTS_OUTPUTCAPTURE_H

#include <gtest/gtest.h>

#include <string>

// Captures what is printed on one standard stream from its construction on.
// take() ends the capture and gives the text; a capture never taken ends
// with the object, so a test that stops early (a failed ASSERT) leaves no
// capture running for the next one.
template <void (*Start)(), std::string (*Finish)()>
class OutputCapture {
public:
    OutputCapture() { Start(); }
    ~OutputCapture() {
        if (capturing) {
            Finish();
        }
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // The text printed since the construction; only the first call captures.
    std::string take() {
        EXPECT_TRUE(capturing) << "the capture was already taken";
        if (!capturing) {
            return "";
        }
        capturing = false;
        return Finish();
    }

private:
    bool capturing = true;
};

using StdoutCapture = OutputCapture<testing::internal::CaptureStdout, testing::internal::GetCapturedStdout>;
using StderrCapture = OutputCapture<testing::internal::CaptureStderr, testing::internal::GetCapturedStderr>;

#endif
