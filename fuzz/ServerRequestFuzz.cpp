#include <cstdint>
#include <string>

#include "FatalReportException.h"
#include "FuzzInput.h"
#include "Server.h"

// The input is what a client sends (up to twice the request limit), read as
// the server reads a request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readThroughSocketPair(data, size, 2 * Server::MAX_REQUEST_BYTES, [](int socket) {
        try {
            std::string request;
            Server::readRequest(socket, request, false, Server::REQUEST_TIME_LIMIT_MILLISECONDS);
        } catch (const FatalReportException&) {
        }
    });
    return 0;
}
