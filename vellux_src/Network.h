#ifndef VELLUX_NETWORK_H
#define VELLUX_NETWORK_H

#include <string>

class Connection;
class Server;

// Makes connections and servers and fetches web pages. Holds no state.
class Network {
public:
    // A new connection, or NULL when the host cannot be resolved.
    static Connection* createConnection(const char* hostName, int port, bool verbose);

    // GET of an "http://" URL on port 80, within the connection's limits.
    // Returns the body of a 2xx answer byte for byte, owned by the caller, or
    // NULL when there is no page (Connection).
    static std::string* getPageFromWebServer(const char* url, bool verbose);

    // A tiny server on the given port of listenAddress (loopback unless the
    // owner opens it wider).
    static Server* createServer(std::string* (*callback)(const char*), int port, int sleepTime, int maxClients,
                                bool verbose, const char* listenAddress = "127.0.0.1");

    // Dotted IPv4 address of this machine's host name.
    static std::string getLocalIp();
};

#endif
