/*
 * Creates connections and servers, fetches a page by splitting an http URL into host and path, and
 * turns this machine's host name into a dotted IPv4 address. On Windows a namespace-scope object
 * starts the socket library during static initialisation, before main, and stops it at exit.
 */
#include "Network.h"

#include <cstring>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <unistd.h>
#endif

#include "Connection.h"
#include "Errors.h"
#include "Platform.h"
#include "Server.h"

#ifdef _WIN32
namespace {

// Starts the socket library before main and stops it at exit.
class SocketLibraryStartUp {
public:
    SocketLibraryStartUp() {
        // Only the first user starts the library; a failed start ends the program before main
        // runs.
        if (users == 0) {
            const int res = Platform::startSocketLibrary();
            FATAL_CHECK(res == 0);
        }
        users++;
    }
    ~SocketLibraryStartUp() {
        if (users > 0) {
            users--;
            Platform::stopSocketLibrary();
        }
    }

private:
    static int users;
};

int SocketLibraryStartUp::users = 0;
const SocketLibraryStartUp socketLibraryStartUp;

} // namespace
#endif

Connection* Network::createConnection(const char* hostName, int port, bool verbose) {
    std::string errorText;
    Connection* const connection = new Connection(hostName, port, errorText, verbose);
    // Connection reports failure through errorText, not a return value: any text means the object
    // is deleted and the caller gets null.
    if (!errorText.empty()) {
        delete connection;
        return nullptr;
    }
    return connection;
}

std::string* Network::getPageFromWebServer(const char* url, bool verbose) {
    static const char PROTOCOL[] = "http://";
    const std::size_t protocolLength = sizeof(PROTOCOL) - 1;
    if (std::strlen(url) < protocolLength || std::strncmp(url, PROTOCOL, protocolLength) != 0) {
        FATAL_ERROR("getPageFromWebServer: unknown protocol, url not beginning by http://");
    }
    const std::string address(url + protocolLength);
    const std::size_t slash = address.find('/');
    const std::string host = address.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : address.substr(slash);

    Connection* const connection = createConnection(host.c_str(), 80, verbose);
    if (connection == nullptr) {
        return nullptr;
    }
    // The page, or null when connecting fails, belongs to the caller; the connection is deleted
    // either way.
    std::string* const page = connection->connectToServer() ? connection->getHTTPPage(path.c_str(), nullptr)
                                                             : nullptr;
    delete connection;
    return page;
}

Server* Network::createServer(std::string* (*callback)(const char*), int port, int sleepTime, int maxClients,
                              bool verbose, const char* listenAddress) {
    return new Server(callback, port, sleepTime, maxClients, verbose, listenAddress);
}

std::string Network::getLocalIp() {
    char hostName[80];
    if (gethostname(hostName, sizeof(hostName)) != 0) {
        FATAL_ERROR("Error  when getting local host name.");
    }
    // gethostname need not terminate a name it truncated, so the last byte is forced to zero.
    hostName[sizeof(hostName) - 1] = '\0';
    std::vector<uint32_t> addresses;
    int errorCode;
    if (!Connection::lookUpHost(hostName, addresses, errorCode)) {
        FATAL_ERROR("Yow! Bad host lookup.");
    }
    if (addresses.empty()) {
        return "";
    }
    // When there are several addresses, the last one found is returned, used as s_addr as stored.
    in_addr last;
    last.s_addr = addresses.back();
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &last, text, sizeof(text));
}
