/*
 * Exercises Server end to end over real loopback sockets. The server reads a request until a zero
 * byte following a line, or until the client half-closes. It passes the text, without that zero
 * byte, to its callback. It then sends a fixed HTTP header, the callback's text and a zero byte,
 * and closes the connection. The tests cover the request size limit, a per-request time limit, a
 * fixed number of client slots in which a new client evicts an unfinished one, the listening
 * address and shutdown, reading every error line the server prints from captured stderr.
 * UnfinishedRequests opens many clients that never finish a request and counts how the server ends
 * each of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Connection.h"
#include "Network.h"
#include "OutputCapture.h"
#include "Server.h"
#include "TestFiles.h"
#include "TestSockets.h"
#include "Utils.h"

namespace {

// Accept loop pause of the servers under test, in microseconds.
const int SERVER_SLEEP = 1000;

// length is the size of the callback's text alone; the zero byte sent after it is not counted, so
// "ok" is answered as header(2) followed by three bytes.
std::string header(size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n";
}

// The callback records the last request it was given (client threads write it).
std::mutex requestLock;
std::string lastRequestText;
// Counts every answerOk call, so a test can compare before and after to see whether the callback
// ran.
std::atomic<int> calls(0);

std::string lastRequest() {
    const std::lock_guard<std::mutex> hold(requestLock);
    return lastRequestText;
}

std::string* answerOk(const char* request) {
    {
        const std::lock_guard<std::mutex> hold(requestLock);
        lastRequestText = request;
    }
    calls.fetch_add(1);
    // Each answer is a fresh heap string, one per call.
    return new std::string("ok");
}

std::string* echoUpperCase(const char* request) {
    std::string answer(request);
    for (char& c : answer) {
        // The cast to unsigned char keeps bytes above 127 valid input for std::toupper.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return new std::string(answer);
}

std::string* answerA(const char*) {
    return new std::string("A");
}

std::string* answerB(const char*) {
    return new std::string("B");
}

// A raw client socket connected to ip:port, or -1.
int connectTo(const char* ip, int port) {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = testsockets::ipv4Address(ip, port);
    // A failed connect means nothing listens at that address and port; the socket is closed so
    // only -1 is returned.
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(client);
        return -1;
    }
    return client;
}

// Everything the peer sends until it closes, waiting at most 10 s for each block.
std::string readAll(int client) {
    return testsockets::receiveUntilQuiet(client, 10000, 10000);
}

bool hasDataWithin(int client, int timeoutMs) {
    pollfd readable{client, POLLIN, 0};
    // poll returns 1 once the socket has data or the peer has closed, and 0 when the timeout
    // passes with neither.
    return poll(&readable, 1, timeoutMs) == 1;
}

// The client never half-closes, so the requests given here end with a zero byte after their last
// line, which these tests show the server takes as the end; "(refused)" cannot be mistaken for any
// answer, since every answer starts with the header.
std::string exchange(const char* ip, int port, const std::string& request) {
    const int client = connectTo(ip, port);
    if (client < 0) {
        return "(refused)";
    }
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = readAll(client);
    close(client);
    return answer;
}

// Clients that connect and begin a request they never finish: each sends
// one byte at once and, when trickling, one more every 100 ms.
class UnfinishedRequests {
public:
    // Nonblocking sockets let connect return without waiting for the server to accept, so hundreds
    // of clients can be opened quickly; isClosed starts with one false entry per client.
    UnfinishedRequests(int port, int count, bool trickling) : isClosed(count, false) {
        const sockaddr_in address = testsockets::ipv4Address("127.0.0.1", port);
        for (int i = 0; i < count; i++) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            clients.push_back(client);
        }
        sendByteToAll();
        if (trickling) {
            trickler = std::thread([this] { trickle(); });
        }
    }

    ~UnfinishedRequests() {
        // The trickler is stopped and joined before the descriptors are closed, so it never sends
        // on a closed descriptor.
        stopping.store(true);
        if (trickler.joinable()) {
            trickler.join();
        }
        for (const int client : clients) {
            close(client);
        }
    }

    // Waits at most 60 s until the server has closed count of the clients.
    bool waitUntilClosed(size_t count) {
        // 60 s in microseconds; each round below waits up to 100 ms on the clients still open.
        const int64_t deadline = Utils::getMicrosecondTime() + 60000000LL;
        while (closed() < count && Utils::getMicrosecondTime() < deadline) {
            noteClosedClients(100);
        }
        return closed() >= count;
    }

    size_t closed() const { return closedCount; }
    // The clients that received anything from the server.
    size_t answered() const { return answeredCount; }

private:
    void sendByteToAll() const {
        for (const int client : clients) {
            // MSG_DONTWAIT keeps a full send buffer from blocking, and MSG_NOSIGNAL keeps a closed
            // peer from raising SIGPIPE; the results are ignored.
            send(client, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    void trickle() const {
        while (!stopping.load()) {
            Utils::sleepMs(100);
            sendByteToAll();
        }
    }

    // A client counts as closed once poll reports an event and recv does not say EAGAIN: 0 is an
    // orderly close, a positive count means the server sent something first, and a negative one
    // other than EAGAIN is an error such as a reset.
    void noteClosedClients(int waitMs) {
        std::vector<pollfd> open;
        for (size_t i = 0; i < clients.size(); i++) {
            if (!isClosed[i]) {
                open.push_back(pollfd{clients[i], POLLIN, 0});
            }
        }
        poll(open.data(), open.size(), waitMs);
        for (const pollfd& watched : open) {
            char byte;
            const long received = watched.revents != 0 ? recv(watched.fd, &byte, 1, MSG_DONTWAIT) : -1;
            if (watched.revents == 0 || (received < 0 && errno == EAGAIN)) {
                continue;
            }
            // open holds only the clients not yet closed, so the index into clients is found by
            // descriptor.
            const size_t index = std::find(clients.begin(), clients.end(), watched.fd) - clients.begin();
            isClosed[index] = true;
            closedCount++;
            answeredCount += received > 0 ? 1 : 0;
        }
    }

    std::vector<int> clients;
    std::vector<bool> isClosed;
    size_t closedCount = 0;
    size_t answeredCount = 0;
    // Written by the destructor and read by the trickler thread, hence atomic.
    std::atomic<bool> stopping{false};
    std::thread trickler;
};

} // namespace

TEST(ServerTest, AnswersTheRequestWithTheCallbacksTextAndAZeroByte) {
    const int port = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 2, false));
    EXPECT_EQ(exchange("127.0.0.1", port, std::string("a\nb\n\0", 5)), header(2) + std::string("ok\0", 3));
    // The zero byte that ended the request is not part of the text the callback gets.
    EXPECT_EQ(lastRequest(), "a\nb\n");
}

// Requests up to the limit are answered; a longer one is refused with an
// error line, the client closed without an answer and the callback not called.
TEST(ServerTest, RequestLongerThanTheLimitIsClosedWithoutAnAnswer) {
    const int port = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 2, false));
    const std::size_t limit = Server::MAX_REQUEST_BYTES;
    // limit - 1 letters plus the newline make exactly limit bytes, the longest request accepted;
    // the zero byte after it is not counted.
    const std::string longest = std::string(limit - 1, 'r') + "\n";
    EXPECT_EQ(exchange("127.0.0.1", port, longest + std::string(1, '\0')), header(2) + std::string("ok\0", 3));
    EXPECT_EQ(lastRequest(), longest);

    const int before = calls.load();
    StderrCapture stderrCapture;
    std::string answer;
    // One byte past the limit; finishesWithin fails the test if the exchange hangs.
    testsockets::finishesWithin(30, [&] { answer = exchange("127.0.0.1", port, longest + "x" + std::string(1, '\0')); });
    // The server is destroyed before stderr is taken, so its error line is in the capture.
    server.reset();
    EXPECT_EQ(answer, "");
    EXPECT_EQ(calls.load(), before);
    EXPECT_EQ(stderrCapture.take(), "ERROR : Request refused: longer than 65536 bytes\n");
}

// The request reader on a socket of its own: lines up to the first empty one,
// zero bytes dropped, and refused past the limits.
TEST(ServerTest, RequestIsReadUpToTheFirstEmptyLine) {
    struct Case {
        std::string sent;
        bool keepOpen;
        Server::RequestReading reading;
        std::string request;
    };
    // A blank CRLF line on a connection kept open ends in REQUEST_OUT_OF_TIME, so it does not end
    // a request; with the peer half-closed, text with no line end and even an empty request come
    // back whole.
    const Case cases[] = {
        {std::string("a\nb\n\0rest", 9), false, Server::REQUEST_WHOLE, "a\nb\n"},
        {std::string("ab\0cd\n\0", 8), false, Server::REQUEST_WHOLE, "abcd\n"},
        {"no end of line", false, Server::REQUEST_WHOLE, "no end of line"},
        {"", false, Server::REQUEST_WHOLE, ""},
        {std::string(Server::MAX_REQUEST_BYTES, 'x'), false, Server::REQUEST_WHOLE,
         std::string(Server::MAX_REQUEST_BYTES, 'x')},
        {std::string(Server::MAX_REQUEST_BYTES + 1, 'x'), false, Server::REQUEST_TOO_LONG, ""},
        {"GET / HTTP/1.1\r\n\r\n", true, Server::REQUEST_OUT_OF_TIME, ""},
        {"", true, Server::REQUEST_OUT_OF_TIME, ""},
    };
    for (const Case& c : cases) {
        int ends[2];
        // A connected pair with no server: ends[0] plays the client and readRequest reads ends[1].
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // The peer sends from its own thread because a request longer than the socket buffer would
        // block until readRequest drains it.
        std::thread peer([&] {
            Connection::sendBytes(ends[0], c.sent.data(), c.sent.size());
            if (!c.keepOpen) {
                shutdown(ends[0], SHUT_WR);
            }
        });
        std::string request;
        // A peer that keeps its end open meets a short time limit; the others a hang guard.
        EXPECT_EQ(Server::readRequest(ends[1], request, false, c.keepOpen ? 100 : 30000), c.reading)
            << c.sent.size();
        // Closing the reading end before the join lets a peer still blocked in sendBytes, as when
        // reading stops at the limit, fail and return.
        close(ends[1]);
        peer.join();
        close(ends[0]);
        // The text is only defined for whole readings.
        if (c.reading == Server::REQUEST_WHOLE) {
            EXPECT_TRUE(request == c.request) << c.sent.size();
        }
    }
}

TEST(ServerTest, SimplePageOfTheEngineIsItsPeer) {
    const int port = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> server(Network::createServer(echoUpperCase, port, SERVER_SLEEP, 2, false));
    std::unique_ptr<Connection> connection(Network::createConnection("127.0.0.1", port, false));
    ASSERT_TRUE(connection->connectToServer());
    const std::unique_ptr<std::string> answer(connection->getSimplePage("hello\nworld"));
    // The page has 12 bytes, one more than the 11 sent and ending in a newline, and carries no
    // zero byte.
    EXPECT_EQ(*answer, header(12) + "HELLO\nWORLD\n");
}

TEST(ServerTest, RequestEndingWithABlankCrLfLineWaitsForTheHalfClose) {
    const int port = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 2, false));
    const int client = connectTo("127.0.0.1", port);
    ASSERT_GE(client, 0);
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    send(client, request.data(), request.size(), MSG_NOSIGNAL);
    // 300 ms with nothing back shows the blank CRLF line did not finish the request; only the half
    // close below does.
    EXPECT_FALSE(hasDataWithin(client, 300));
    shutdown(client, SHUT_WR);
    EXPECT_EQ(readAll(client), header(2) + std::string("ok\0", 3));
    close(client);
    EXPECT_EQ(lastRequest(), request);
}

TEST(ServerTest, SeveralClientsAreServedAtOnce) {
    const int port = testsockets::unusedLoopbackPort();
    // Twelve clients against four slots, all started at once.
    std::unique_ptr<Server> server(new Server(echoUpperCase, port, SERVER_SLEEP, 4, false));
    std::vector<std::string> answers(12);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < answers.size(); i++) {
        // Each thread writes only its own element of answers, which is sized beforehand, so no
        // lock is needed.
        clients.emplace_back([&answers, i, port] {
            answers[i] = exchange("127.0.0.1", port, "client " + std::to_string(i) + "\n" + std::string(1, '\0'));
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (size_t i = 0; i < answers.size(); i++) {
        const std::string page = "CLIENT " + std::to_string(i) + "\n";
        EXPECT_EQ(answers[i], header(page.size()) + page + std::string(1, '\0'));
    }
}

TEST(ServerTest, SilentClientIsClosedWithoutAnAnswerAtTheRequestTimeLimit) {
    const int port = testsockets::unusedLoopbackPort();
    // One slot and a 200 ms limit for a whole request.
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 1, false, "127.0.0.1", 200));
    StderrCapture stderrCapture;
    UnfinishedRequests silent(port, 1, false);
    EXPECT_TRUE(silent.waitUntilClosed(1));
    // Once the silent client is closed its slot serves the next request.
    EXPECT_EQ(exchange("127.0.0.1", port, std::string("next\n\0", 6)), header(2) + std::string("ok\0", 3));
    server.reset();
    EXPECT_EQ(silent.answered(), 0u);
    EXPECT_EQ(stderrCapture.take(), "ERROR : Request refused: not whole within 200 ms\n");
}

// Every slot held by a client that sends nothing: a new client takes the
// slot of one of them, well before their time limit.
TEST(ServerTest, SixteenIdleClientsDoNotStopASeventeenth) {
    const int port = testsockets::unusedLoopbackPort();
    // A 60 s limit, so the eviction and not the time limit must free a slot.
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 16, false, "127.0.0.1", 60000));
    StderrCapture stderrCapture;
    UnfinishedRequests idle(port, 16, false);
    EXPECT_EQ(exchange("127.0.0.1", port, std::string("seventeenth\n\0", 13)), header(2) + std::string("ok\0", 3));
    EXPECT_EQ(lastRequest(), "seventeenth\n");
    EXPECT_TRUE(idle.waitUntilClosed(1));
    // Exactly one idle client lost its slot to the seventeenth.
    EXPECT_EQ(idle.closed(), 1u);
    server.reset();
    EXPECT_EQ(idle.answered(), 0u);
    EXPECT_EQ(stderrCapture.take(), "ERROR : Request dropped: not whole when a new client needed its slot\n");
}

// 200 clients that send a byte of their request every 100 ms and never end
// it: once the server has taken them all in, each holding a slot or
// dropped, a normal request is still answered within a second.
TEST(ServerTest, SlowLorisOfTwoHundredClientsLeavesNormalRequestsAnswered) {
    const int port = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 16, false, "127.0.0.1", 60000));
    StderrCapture stderrCapture;
    UnfinishedRequests slow(port, 200, true);
    // 184 of the clients must be closed first; the 16 left are the ones holding slots.
    ASSERT_TRUE(slow.waitUntilClosed(200 - 16));
    for (int i = 0; i < 20; i++) {
        const int64_t start = Utils::getMicrosecondTime();
        const std::string request = "normal " + std::to_string(i) + "\n";
        EXPECT_EQ(exchange("127.0.0.1", port, request + std::string(1, '\0')), header(2) + std::string("ok\0", 3));
        // Each normal request must be answered within a second, in microseconds.
        EXPECT_LT(Utils::getMicrosecondTime() - start, 1000000) << request;
        EXPECT_EQ(lastRequest(), request);
    }
    EXPECT_EQ(slow.answered(), 0u);
    server.reset();
    std::istringstream errors(stderrCapture.take());
    std::string line;
    size_t dropped = 0;
    // Counts the drop lines and stops at the first line of any other kind; reaching eof means
    // every line was a drop line.
    while (std::getline(errors, line) && line == "ERROR : Request dropped: not whole when a new client needed its slot") {
        dropped++;
    }
    EXPECT_TRUE(errors.eof()) << "unexpected error line: " << line;
    // More than 184 drops are allowed because each normal request can evict another trickling
    // client.
    EXPECT_GE(dropped, 200u - 16);
}

TEST(ServerTest, StopsPromptlyWithASilentClientConnected) {
    const int port = testsockets::unusedLoopbackPort();
    // A raw pointer, so the delete itself can be timed inside finishesWithin.
    Server* const server = new Server(answerOk, port, SERVER_SLEEP, 2, false);
    const int silent = connectTo("127.0.0.1", port);
    ASSERT_GE(silent, 0);
    // Gives the server time to take in the silent client before it is deleted.
    Utils::sleepMs(50);
    testsockets::finishesWithin(10, [server] { delete server; });
    // After the delete nothing listens on the port any more.
    EXPECT_EQ(connectTo("127.0.0.1", port), -1);
    close(silent);
}

TEST(ServerTest, ListensOnLoopbackUnlessGivenAnotherAddress) {
    const int port = testsockets::unusedLoopbackPort();
    {
        // The inner scope destroys the first server so the second can bind the same port on
        // 127.0.0.2.
        std::unique_ptr<Server> server(new Server(answerA, port, SERVER_SLEEP, 1, false));
        EXPECT_EQ(exchange("127.0.0.1", port, std::string(1, '\0')), header(1) + std::string("A\0", 2));
        EXPECT_EQ(exchange("127.0.0.2", port, std::string(1, '\0')), "(refused)");
    }
    std::unique_ptr<Server> server(new Server(answerB, port, SERVER_SLEEP, 1, false, "127.0.0.2"));
    EXPECT_EQ(exchange("127.0.0.2", port, std::string(1, '\0')), header(1) + std::string("B\0", 2));
}

TEST(ServerTest, TwoServersKeepTheirOwnCallbacks) {
    const int portA = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> serverA(new Server(answerA, portA, SERVER_SLEEP, 1, false));
    const int portB = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> serverB(new Server(answerB, portB, SERVER_SLEEP, 1, false));
    EXPECT_EQ(exchange("127.0.0.1", portA, std::string(1, '\0')), header(1) + std::string("A\0", 2));
    EXPECT_EQ(exchange("127.0.0.1", portB, std::string(1, '\0')), header(1) + std::string("B\0", 2));
    // Destroying one server leaves the other's callback and port working.
    serverA.reset();
    EXPECT_EQ(exchange("127.0.0.1", portB, std::string(1, '\0')), header(1) + std::string("B\0", 2));
}

TEST(ServerTest, ClientLeavingBeforeTheAnswerHarmsNothing) {
    const int port = testsockets::unusedLoopbackPort();
    std::unique_ptr<Server> server(new Server(answerOk, port, SERVER_SLEEP, 1, false));
    const int before = calls.load();
    const int leaving = connectTo("127.0.0.1", port);
    // The request has no ending zero byte; closing the socket completes it, so the callback still
    // runs and calls rises by two, one for bye and one for next.
    send(leaving, "bye\n", 4, MSG_NOSIGNAL);
    close(leaving);
    EXPECT_EQ(exchange("127.0.0.1", port, std::string("next\n\0", 6)), header(2) + std::string("ok\0", 3));
    EXPECT_EQ(calls.load(), before + 2);
    EXPECT_EQ(lastRequest(), "next\n");
}

TEST(ServerDeathTest, PortInUseIsFatal) {
    // Binding port 0 makes the system pick a free port, which getsockname then reads; the socket
    // stays bound, so the server's own bind fails with EADDRINUSE and exits with code 1.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = testsockets::ipv4Address("127.0.0.1", 0);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    EXPECT_EXIT(new Server(answerOk, port, SERVER_SLEEP, 1, false), testing::ExitedWithCode(1),
                testing::ContainsRegex(
                    testfiles::fatalReportPattern("vellux_src/Server", nullptr, "pb on bind for Server : EADDRINUSE")));
    close(taken);
}
