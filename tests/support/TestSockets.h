#ifndef KORVEL_TESTS_TESTSOCKETS_H
#define KORVEL_TESTS_TESTSOCKETS_H

#include <string>

#include <netinet/in.h>

namespace testsockets {

// An IPv4 address of dotted text and port.
sockaddr_in ipv4Address(const char* ip, int port);

// A loopback port that was free a moment ago: nobody listens on it.
int unusedLoopbackPort();

// Everything the peer sends until it closes or falls quiet: waits at most
// firstWaitMs for the first block and laterWaitMs for each one after it.
std::string receiveUntilQuiet(int socket, int firstWaitMs, int laterWaitMs);

} // namespace testsockets

#endif
