#include <cstdint>

#include "Connection.h"
#include "FatalReportException.h"
#include "FuzzInput.h"

// The input is the whole answer of a server (up to 128 KiB, well past the
// header line limit), read back through a socket pair.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readThroughSocketPair(data, size, 128 * 1024, [](int socket) {
        try {
            delete Connection::readHTTPAnswer(socket, false);
        } catch (const FatalReportException&) {
        }
    });
    return 0;
}
