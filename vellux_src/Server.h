#ifndef VELLUX_SERVER_H
#define VELLUX_SERVER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Thread;

// A minimal TCP server: an accept thread polls for clients and gives each one
// a thread of its own, which reads the request as lines up to an empty read,
// hands it to the owner's callback and answers "HTTP/1.1 200 OK" with the
// callback's text. Deleting the server stops it and waits for every thread.
//
// A client has a time limit for its whole request. When every slot is taken,
// a new client takes the slot of the oldest one still sending its request
// (dropped without an answer), or waits for a slot when all are answering.
class Server {
public:
    // Builds the answer to one request; the server deletes the returned text.
    typedef std::string* (*Callback)(const char* request);

    // sleepTime is the accept loop's pause in microseconds; maxClients (at
    // least 1) is the number of clients served at once.
    Server(Callback callback, int port, int sleepTime, int maxClients, bool verbose,
           const char* listenAddress = "127.0.0.1",
           int requestTimeLimitMilliseconds = REQUEST_TIME_LIMIT_MILLISECONDS);
    ~Server();

    // A longer request, or one not whole within the time limit, is refused:
    // the client is closed without an answer.
    static constexpr std::size_t MAX_REQUEST_BYTES = 64 * 1024;
    static constexpr int REQUEST_TIME_LIMIT_MILLISECONDS = 5 * 1000;
    // A client still sending its request this long after its thread began
    // reading it may give way to a new client.
    static constexpr int IDLE_CLIENT_MILLISECONDS = 250;

    enum RequestReading { REQUEST_WHOLE, REQUEST_TOO_LONG, REQUEST_OUT_OF_TIME };

    // Reads a request as the server's clients do: lines up to the first empty
    // one, in blocks, within the time limit and MAX_REQUEST_BYTES.
    static RequestReading readRequest(int socket, std::string& request, bool verbose, int timeLimitMilliseconds);

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

private:
    struct ListeningRecord;
    struct Client;

    static void* serverWorkWrapper(void* server);
    static void* serverResponseWrapper(void* client);

    void work();
    void response(Client& client);
    bool takeRequest(Client& client, std::string& request);
    void finishClient(Client& client);

    int acceptClient();
    int busySlots() const;
    bool dropOldestIdleClient();
    void releaseFinishedClients();
    void startClient(int socket);
    void shutDownClients();
    void waitForClients() const;
    void closeClients();

    std::unique_ptr<ListeningRecord> listening;
    std::atomic<bool> stopRequested;
    bool verbose;
    int sleepTime;
    int maxClients;
    int requestTimeLimit;
    Callback callback;
    std::atomic<int> activeCount;
    // The clients whose threads were started and whose sockets are not yet
    // closed; only the accept thread, then the destructor, touches the list.
    std::vector<std::unique_ptr<Client>> clients;
    // An accepted client waiting for a slot, or -1.
    int waitingClient;
    Thread* acceptThread;
};

#endif
