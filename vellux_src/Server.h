#ifndef VELLUX_SERVER_H
#define VELLUX_SERVER_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class Thread;

// A minimal TCP server: an accept thread polls for clients and gives each one
// a thread of its own, which reads the request as lines up to an empty read,
// hands it to the owner's callback and answers "HTTP/1.1 200 OK" with the
// callback's text. Deleting the server stops it and waits for every thread.
class Server {
public:
    // Builds the answer to one request; the server deletes the returned text.
    typedef std::string* (*Callback)(const char* request);

    // sleepTime is the accept loop's pause in microseconds; maxClients (at
    // least 1) is both the number of clients served at once and the backlog.
    Server(Callback callback, int port, int sleepTime, int maxClients, bool verbose,
           const char* listenAddress = "127.0.0.1");
    ~Server();

    // A longer request is refused: the client is closed without an answer.
    static constexpr std::size_t MAX_REQUEST_BYTES = 64 * 1024;

    // Reads a request as the server's clients do: lines up to the first empty
    // one, in blocks; false when it is longer than MAX_REQUEST_BYTES.
    static bool readRequest(int socket, std::string& request, bool verbose);

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

private:
    struct ListeningRecord;

    // One client at a time: its socket (-1 when free) and whether its thread
    // is done with it. Only the accept thread, then the destructor, closes it.
    struct ClientSlot {
        Server* server = nullptr;
        std::atomic<int> socket{-1};
        std::atomic<bool> finished{false};
    };

    static void* serverWorkWrapper(void* server);
    static void* serverResponseWrapper(void* slot);

    void work();
    void response(ClientSlot& slot);
    void finishClient(ClientSlot& slot, int socket);

    int firstFreeSlot() const;
    void releaseFinishedSlots();
    void startClient(int slot, int socket);
    void shutDownClients();
    void waitForClients() const;
    void closeClients();

    std::unique_ptr<ListeningRecord> listening;
    std::atomic<bool> stopRequested;
    bool verbose;
    int sleepTime;
    int maxClients;
    Callback callback;
    std::atomic<int> activeCount;
    std::unique_ptr<ClientSlot[]> slots;
    Thread* acceptThread;
};

#endif
