#ifndef VELLUX_NETWORKTHREAD_H
#define VELLUX_NETWORKTHREAD_H

#include <string>

#include "Connection.h"

class Network;

// Fetches one web page at a time on a worker thread, from a fixed host and
// port, so that the caller never blocks on the network. Every request is a
// form POST. One instance at most; its state is shared with the worker.
class NetworkThread {
public:
    // sleepTime is the worker's polling interval in milliseconds.
    NetworkThread(Network* network, const char* hostName, int port, int sleepTime, bool verbose);
    // Waits for a pending request, drops an uncollected answer and joins the worker.
    ~NetworkThread();

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // Drops an uncollected answer and starts a request for the page.
    void launchWebPageRequest(const char* page, const Connection::PostArguments& postArguments);
    bool isThereWebPageInProcess() const;
    bool hasWebPageArrived() const;
    // The answer, now owned by the caller; NULL when no connection could be made.
    std::string* getLastWebPage();
};

#endif
