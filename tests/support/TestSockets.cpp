#include "TestSockets.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsockets {

sockaddr_in ipv4Address(const char* ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

int unusedLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = ipv4Address("127.0.0.1", 0);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

std::string receiveUntilQuiet(int socket, int firstWaitMs, int laterWaitMs) {
    std::string bytes;
    pollfd readable{socket, POLLIN, 0};
    while (poll(&readable, 1, bytes.empty() ? firstWaitMs : laterWaitMs) == 1) {
        char block[4096];
        const long count = recv(socket, block, sizeof(block), 0);
        if (count <= 0) {
            break;
        }
        bytes.append(block, static_cast<size_t>(count));
    }
    return bytes;
}

} // namespace testsockets
