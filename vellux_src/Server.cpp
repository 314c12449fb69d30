/*
 * Runs a TCP server whose accept thread polls a non-blocking listening socket, keeps at most one
 * accepted socket waiting, and starts one thread per client once a slot is free. Each client
 * thread reads the request, passes it to the callback, sends the header and page, then marks its
 * Client FINISHED. Client threads change only their Client's phase and the shared activeCount;
 * only the accept thread, and later the destructor, closes sockets or edits the client list. Phase
 * changes out of READING go through compare-exchange, so either the client's thread or the accept
 * thread wins each one.
 */
#include "Server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Connection.h"
#include "Errors.h"
#include "NetworkReader.h"
#include "Platform.h"
#include "Thread.h"

// The listening socket and the IPv4 address it is bound to.
struct Server::ListeningRecord {
    sockaddr_in address;
    int listenSocket;
    socklen_t addressLength;
};

// One accepted client. The accept thread starts it READING and may drop it
// while it reads; its own thread moves it on to ANSWERING, then FINISHED,
// after which only the accept thread touches it again.
struct Server::Client {
    // Moves: READING to ANSWERING by the client's thread, READING to DROPPED by the accept thread,
    // and any phase to FINISHED in finishClient; DROPPED frees the slot while the client's thread
    // is still running.
    enum Phase { READING, ANSWERING, DROPPED, FINISHED };

    Client(Server* server, int socket) : server(server), socket(socket) {}

    Server* const server;
    const int socket;
    std::atomic<int> phase{READING};
    // When its thread began reading the request (monotonic microseconds); 0 before.
    std::atomic<int64_t> readingSince{0};
};

namespace {

// Pause of the owner's waits for client threads.
const int STOP_POLL_MICROSECONDS = 1000;

// Any other code gives an empty name, so the fatal message then ends with " : ".
std::string bindErrorName(int code) {
    switch (code) {
    case EBADF:
        return "EBADF";
    case EINVAL:
        return "EINVAL";
    case EADDRINUSE:
        return "EADDRINUSE";
    case EADDRNOTAVAIL:
        return "EADDRNOTAVAIL";
    default:
        return "";
    }
}

std::string answerHeader(std::size_t pageLength) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(pageLength) +
           "\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n";
}

} // namespace

// Every setup failure is fatal: a bad address, no socket, or a failed bind or listen.
Server::Server(Callback callback, int port, int sleepTime, int maxClients, bool verbose, const char* listenAddress,
               int requestTimeLimitMilliseconds)
    : listening(new ListeningRecord()), stopRequested(false), verbose(verbose), sleepTime(sleepTime),
      maxClients(maxClients), requestTimeLimit(requestTimeLimitMilliseconds), callback(callback), activeCount(0),
      waitingClient(-1), acceptThread(nullptr) {
    if (verbose) {
        std::cout << "Creating server ..." << std::flush;
    }
    ListeningRecord* const arg = listening.get();
    std::memset(&arg->address, 0, sizeof(arg->address));
    arg->address.sin_family = AF_INET;
    arg->address.sin_port = htons(static_cast<uint16_t>(port));
    arg->addressLength = sizeof(arg->address);
    FATAL_CHECK(inet_pton(AF_INET, listenAddress, &arg->address.sin_addr) == 1, "bad listen address for Server");

    arg->listenSocket = socket(AF_INET, SOCK_STREAM, 0);
    FATAL_CHECK(arg->listenSocket >= 0, "cannot create listen socket");
    // With O_NONBLOCK, accept returns -1 at once when no client is pending, so the accept loop
    // keeps checking the stop flag.
    fcntl(arg->listenSocket, F_SETFL, fcntl(arg->listenSocket, F_GETFL) | O_NONBLOCK);

    if (bind(arg->listenSocket, reinterpret_cast<const sockaddr*>(&arg->address), arg->addressLength) != 0) {
        FATAL_ERROR(("pb on bind for Server : " + bindErrorName(errno)).c_str());
    }
    // The queue is the system's longest: clients beyond the slots are taken
    // at once and either take an idle client's slot or wait for one.
    if (listen(arg->listenSocket, SOMAXCONN) != 0) {
        FATAL_ERROR("pb on listen for Server");
    }
    // Started last, once the socket is listening, because the thread reads the members at once.
    acceptThread = new Thread(serverWorkWrapper, this);
    if (verbose) {
        std::cout << "done." << std::endl;
    }
}

Server::~Server() {
    if (verbose) {
        std::cout << "Closing server ..." << std::flush;
    }
    // Pairs with the acquire load in work, whose loop ends on its next check.
    stopRequested.store(true, std::memory_order_release);
    delete acceptThread;
    if (waitingClient >= 0) {
        close(waitingClient);
    }
    // The order matters: shutdown wakes client threads blocked reading, the wait lasts until each
    // has called finishClient, and only then are the descriptors closed, so no thread uses a
    // closed descriptor number.
    shutDownClients();
    waitForClients();
    closeClients();
    close(listening->listenSocket);
    if (verbose) {
        std::cout << "done." << std::endl;
    }
}

void* Server::serverWorkWrapper(void* server) {
    static_cast<Server*>(server)->work();
    return nullptr;
}

void* Server::serverResponseWrapper(void* client) {
    Client* const accepted = static_cast<Client*>(client);
    accepted->server->response(*accepted);
    return nullptr;
}

// Each pass accepts at most one client and retries a waiting one. For example, with maxClients 2
// and both clients answering, the waiting socket stays and accept is not called, so later clients
// queue in the listen backlog.
void Server::work() {
    while (!stopRequested.load(std::memory_order_acquire)) {
        Thread::uSleep(sleepTime);
        releaseFinishedClients();
        if (waitingClient < 0) {
            waitingClient = acceptClient();
        }
        // Short-circuit: a client is dropped only when every slot is busy.
        if (waitingClient >= 0 && (busySlots() < maxClients || dropOldestIdleClient())) {
            startClient(waitingClient);
            waitingClient = -1;
        }
    }
}

void Server::response(Client& client) {
    // Set first: until then readingSince is 0, and dropOldestIdleClient never picks a client whose
    // thread has not started reading.
    client.readingSince.store(Platform::monotonicMicroseconds(), std::memory_order_release);
    if (verbose) {
        std::cout << "Reading client message ... " << std::endl;
    }
    std::string request;
    // Refused and dropped requests get no answer, but every path still reaches finishClient.
    if (takeRequest(client, request)) {
        std::string* const page = callback(request.c_str());
        if (verbose) {
            std::cout << "   Responding to client ... " << std::flush;
        }
        const std::string header = answerHeader(page->size());
        // The page goes out only if the whole header did.
        if (Connection::sendBytes(client.socket, header.data(), header.size())) {
            // The terminating zero byte goes out too: the engine's own peer reads it as the end.
            Connection::sendBytes(client.socket, page->c_str(), page->size() + 1);
        }
        if (verbose) {
            std::cout << "done." << std::endl;
        }
        delete page;
    }
    finishClient(client);
}

// Reads the client's request; true when it is whole and the client was not
// dropped meanwhile, which it can no longer be.
bool Server::takeRequest(Client& client, std::string& request) {
    // When this returns, the client may already have been dropped; the compare-exchange below
    // settles it.
    switch (readRequest(client.socket, request, verbose, requestTimeLimit)) {
    case REQUEST_TOO_LONG:
        Errors::printError("Request refused: longer than " + std::to_string(MAX_REQUEST_BYTES) + " bytes");
        return false;
    case REQUEST_OUT_OF_TIME:
        Errors::printError("Request refused: not whole within " + std::to_string(requestTimeLimit) + " ms");
        return false;
    case REQUEST_WHOLE:
        break;
    }
    int reading = Client::READING;
    return client.phase.compare_exchange_strong(reading, Client::ANSWERING, std::memory_order_acq_rel);
}

// The byte limit left for each line shrinks as the request grows: after 60000 bytes, the next line
// may take at most 65536 - 60000 = 5536.
Server::RequestReading Server::readRequest(int socket, std::string& request, bool verbose,
                                           int timeLimitMilliseconds) {
    NetworkReader reader(socket, timeLimitMilliseconds);
    std::string line;
    while (reader.readLine(line, MAX_REQUEST_BYTES - request.size())) {
        if (line.empty()) {
            return REQUEST_WHOLE;
        }
        // Only lines ending in '\n' are echoed, so each echo ends its own line.
        if (verbose && line.back() == '\n') {
            std::cout << "readLine: " << line;
        }
        request += line;
    }
    // Any other end of reading counts as over-length unless the reader reports its time limit
    // passed.
    return reader.isOutOfTime() ? REQUEST_OUT_OF_TIME : REQUEST_TOO_LONG;
}

// The client's thread is done with it: from here on only the accept thread
// touches the client, which closes it and lets it go.
void Server::finishClient(Client& client) {
    // Only shutdown, not close: the accept thread still holds this descriptor and closes it in
    // releaseFinishedClients, so its number cannot be reused while the client is still listed.
    shutdown(client.socket, SHUT_RDWR);
    if (verbose) {
        std::cout << "done." << std::endl;
    }
    // FINISHED is stored before the count drops; after that, this thread no longer reads the
    // Client, which the accept thread may then free.
    client.phase.store(Client::FINISHED, std::memory_order_release);
    activeCount.fetch_sub(1, std::memory_order_release);
}

int Server::acceptClient() {
    // -1 both when none is pending and on error; the caller treats both as no client.
    const int client = accept(listening->listenSocket, nullptr, nullptr);
    if (client >= 0 && verbose) {
        std::cout << "Accepting client ..." << std::flush;
    }
    return client;
}

int Server::busySlots() const {
    int busy = 0;
    for (const std::unique_ptr<Client>& client : clients) {
        const int phase = client->phase.load(std::memory_order_acquire);
        busy += phase == Client::READING || phase == Client::ANSWERING ? 1 : 0;
    }
    return busy;
}

// Drops the client that has been reading its request the longest, when that
// is at least IDLE_CLIENT_MILLISECONDS; false when there is none.
bool Server::dropOldestIdleClient() {
    const int64_t idleSince = Platform::monotonicMicroseconds() - int64_t(IDLE_CLIENT_MILLISECONDS) * 1000;
    Client* oldest = nullptr;
    int64_t oldestSince = 0;
    for (const std::unique_ptr<Client>& client : clients) {
        const int64_t since = client->readingSince.load(std::memory_order_acquire);
        const bool idle = client->phase.load(std::memory_order_acquire) == Client::READING && since != 0 &&
                          since <= idleSince;
        if (idle && (oldest == nullptr || since < oldestSince)) {
            oldest = client.get();
            oldestSince = since;
        }
    }
    int reading = Client::READING;
    // The exchange fails if the client's own thread reached ANSWERING after the scan; then nothing
    // is dropped and the new client keeps waiting.
    if (oldest == nullptr ||
        !oldest->phase.compare_exchange_strong(reading, Client::DROPPED, std::memory_order_acq_rel)) {
        return false;
    }
    // Unblocks the dropped client's thread, which then ends through finishClient.
    shutdown(oldest->socket, SHUT_RDWR);
    Errors::printError("Request dropped: not whole when a new client needed its slot");
    return true;
}

void Server::releaseFinishedClients() {
    // The predicate closes each finished socket as it is tested; remove_if tests each element
    // once.
    const auto finished = [](const std::unique_ptr<Client>& client) {
        if (client->phase.load(std::memory_order_acquire) != Client::FINISHED) {
            return false;
        }
        close(client->socket);
        return true;
    };
    clients.erase(std::remove_if(clients.begin(), clients.end(), finished), clients.end());
}

void Server::startClient(int socket) {
    if (verbose) {
        std::cout << "creating a new thread (" << clients.size() << ")." << std::endl;
    }
    // The thread gets a raw pointer to the heap Client, which stays valid when the vector
    // reallocates.
    clients.emplace_back(new Client(this, socket));
    // Counted before the thread starts, so that a stop never misses it.
    activeCount.fetch_add(1, std::memory_order_acq_rel);
    Thread::createThread(serverResponseWrapper, clients.back().get());
}

void Server::shutDownClients() {
    for (const std::unique_ptr<Client>& client : clients) {
        shutdown(client->socket, SHUT_RDWR);
    }
}

void Server::waitForClients() const {
    // Polls every millisecond.
    while (activeCount.load(std::memory_order_acquire) > 0) {
        Thread::uSleep(STOP_POLL_MICROSECONDS);
    }
}

void Server::closeClients() {
    // Also closes FINISHED clients not yet released by the accept loop.
    for (const std::unique_ptr<Client>& client : clients) {
        close(client->socket);
    }
    clients.clear();
}
