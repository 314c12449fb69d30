#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Connection.h"
#include "FatalReportException.h"

namespace {

// Larger inputs would not fit in the socket pair's buffer in one write.
const size_t MAX_ANSWER_BYTES = 65536;

} // namespace

// The input is the whole answer of a server, read back through a socket pair.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_ANSWER_BYTES) {
        return 0;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return 0;
    }
    const int bufferSize = static_cast<int>(2 * MAX_ANSWER_BYTES);
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof(bufferSize));
    if (send(ends[0], data, size, 0) == static_cast<ssize_t>(size)) {
        shutdown(ends[0], SHUT_WR);
        try {
            delete Connection::readHTTPAnswer(ends[1], false);
        } catch (const FatalReportException&) {
        }
    }
    close(ends[0]);
    close(ends[1]);
    return 0;
}
