#include "Server.h"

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
#include "Thread.h"

struct Server::ListeningRecord {
    sockaddr_in address;
    int listenSocket;
    socklen_t addressLength;
};

namespace {

// Pause of the owner's waits for client threads.
const int STOP_POLL_MICROSECONDS = 1000;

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

Server::Server(Callback callback, int port, int sleepTime, int maxClients, bool verbose, const char* listenAddress)
    : listening(new ListeningRecord()), stopRequested(false), verbose(verbose), sleepTime(sleepTime),
      maxClients(maxClients), callback(callback), activeCount(0), slots(new ClientSlot[maxClients]),
      acceptThread(nullptr) {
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
    fcntl(arg->listenSocket, F_SETFL, fcntl(arg->listenSocket, F_GETFL) | O_NONBLOCK);

    if (bind(arg->listenSocket, reinterpret_cast<const sockaddr*>(&arg->address), arg->addressLength) != 0) {
        FATAL_ERROR(("pb on bind for Server : " + bindErrorName(errno)).c_str());
    }
    if (listen(arg->listenSocket, maxClients) != 0) {
        FATAL_ERROR("pb on listen for Server");
    }
    for (int i = 0; i < maxClients; i++) {
        slots[i].server = this;
    }
    acceptThread = new Thread(serverWorkWrapper, this);
    if (verbose) {
        std::cout << "done." << std::endl;
    }
}

Server::~Server() {
    if (verbose) {
        std::cout << "Closing server ..." << std::flush;
    }
    stopRequested.store(true, std::memory_order_release);
    delete acceptThread;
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

void* Server::serverResponseWrapper(void* slot) {
    ClientSlot* const client = static_cast<ClientSlot*>(slot);
    client->server->response(*client);
    return nullptr;
}

void Server::work() {
    while (!stopRequested.load(std::memory_order_acquire)) {
        Thread::uSleep(sleepTime);
        releaseFinishedSlots();
        const int slot = firstFreeSlot();
        if (slot < 0) {
            continue;
        }
        const int client = accept(listening->listenSocket, nullptr, nullptr);
        if (client >= 0) {
            startClient(slot, client);
        }
    }
}

void Server::response(ClientSlot& slot) {
    const int socket = slot.socket.load(std::memory_order_acquire);
    if (verbose) {
        std::cout << "Reading client message ... " << std::endl;
    }
    std::string request;
    if (!readRequest(socket, request, verbose)) {
        Errors::printError("Request refused: longer than " + std::to_string(MAX_REQUEST_BYTES) + " bytes");
        finishClient(slot, socket);
        return;
    }
    std::string* const page = callback(request.c_str());
    if (verbose) {
        std::cout << "   Responding to client ... " << std::flush;
    }
    const std::string header = answerHeader(page->size());
    if (Connection::sendBytes(socket, header.data(), header.size())) {
        // The terminating zero byte goes out too: the engine's own peer reads it as the end.
        Connection::sendBytes(socket, page->c_str(), page->size() + 1);
    }
    if (verbose) {
        std::cout << "done." << std::endl;
    }
    delete page;
    finishClient(slot, socket);
}

bool Server::readRequest(int socket, std::string& request, bool verbose) {
    NetworkReader reader(socket, 0);
    std::string line;
    while (reader.readLine(line, MAX_REQUEST_BYTES - request.size())) {
        if (line.empty()) {
            return true;
        }
        if (verbose && line.back() == '\n') {
            std::cout << "readLine: " << line;
        }
        request += line;
    }
    return false;
}

void Server::finishClient(ClientSlot& slot, int socket) {
    shutdown(socket, SHUT_RDWR);
    slot.finished.store(true, std::memory_order_release);
    if (verbose) {
        std::cout << "done." << std::endl;
    }
    activeCount.fetch_sub(1, std::memory_order_release);
}

int Server::firstFreeSlot() const {
    for (int i = 0; i < maxClients; i++) {
        if (slots[i].socket.load(std::memory_order_acquire) == -1) {
            return i;
        }
    }
    return -1;
}

void Server::releaseFinishedSlots() {
    for (int i = 0; i < maxClients; i++) {
        if (slots[i].finished.load(std::memory_order_acquire)) {
            close(slots[i].socket.load(std::memory_order_relaxed));
            slots[i].finished.store(false, std::memory_order_relaxed);
            slots[i].socket.store(-1, std::memory_order_release);
        }
    }
}

void Server::startClient(int slot, int socket) {
    if (verbose) {
        std::cout << "Accepting client ..." << std::flush;
        std::cout << "creating a new thread (" << slot << ")." << std::endl;
    }
    slots[slot].socket.store(socket, std::memory_order_release);
    // Counted before the thread starts, so that a stop never misses it.
    activeCount.fetch_add(1, std::memory_order_acq_rel);
    Thread::createThread(serverResponseWrapper, &slots[slot]);
}

void Server::shutDownClients() {
    for (int i = 0; i < maxClients; i++) {
        const int socket = slots[i].socket.load(std::memory_order_acquire);
        if (socket >= 0) {
            shutdown(socket, SHUT_RDWR);
        }
    }
}

void Server::waitForClients() const {
    while (activeCount.load(std::memory_order_acquire) > 0) {
        Thread::uSleep(STOP_POLL_MICROSECONDS);
    }
}

void Server::closeClients() {
    for (int i = 0; i < maxClients; i++) {
        const int socket = slots[i].socket.load(std::memory_order_acquire);
        if (socket >= 0) {
            close(socket);
        }
    }
}
