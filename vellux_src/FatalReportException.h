#ifndef VELLUX_FATALREPORTEXCEPTION_H
#define VELLUX_FATALREPORTEXCEPTION_H

#include <stdexcept>
#include <string>

// Only fuzzing builds throw this: a fatal report becomes an exception that the
// fuzz target catches, so that one bad input does not end the whole fuzzing run.
class FatalReportException : public std::runtime_error {
public:
    explicit FatalReportException(const std::string& report) : std::runtime_error(report) {}
};

#endif
