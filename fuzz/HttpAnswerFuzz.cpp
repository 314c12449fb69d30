#include <cstdint>

#include "Connection.h"
#include "FatalReportException.h"
#include "FuzzInput.h"

// The input is the whole answer of a server (up to 64 KiB), read back through
// a socket pair.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readThroughSocketPair(data, size, 65536, [](int socket) {
        try {
            delete Connection::readHTTPAnswer(socket, false);
        } catch (const FatalReportException&) {
        }
    });
    return 0;
}
