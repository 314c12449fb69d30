#ifndef KORVEL_FUZZ_FUZZINPUT_H
#define KORVEL_FUZZ_FUZZINPUT_H

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// A file of this fuzzing process that holds the current input, for readers
// that take a path; removed at exit.
class FuzzInputFile {
public:
    explicit FuzzInputFile(const std::string& name)
        : path("/tmp/korvel-" + name + "-fuzz-" + std::to_string(getpid())) {}
    ~FuzzInputFile() { std::remove(path.c_str()); }

    // False when the file cannot be written.
    bool write(const uint8_t* data, size_t size) const {
        FILE* const out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            return false;
        }
        std::fwrite(data, 1, size, out);
        return std::fclose(out) == 0;
    }

    const std::string path;
};

// Sends the input, of at most maxBytes, into one end of a socket pair whose
// buffer holds it whole, half-closes that end and hands the other to read.
template <typename Read>
void readThroughSocketPair(const uint8_t* data, size_t size, size_t maxBytes, Read read) {
    int ends[2];
    if (size > maxBytes || socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return;
    }
    const int bufferSize = static_cast<int>(2 * maxBytes);
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize));
    if (send(ends[0], data, size, 0) == static_cast<ssize_t>(size)) {
        shutdown(ends[0], SHUT_WR);
        read(ends[1]);
    }
    close(ends[0]);
    close(ends[1]);
}

#endif
