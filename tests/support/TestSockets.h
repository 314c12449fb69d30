#ifndef KORVEL_TESTS_TESTSOCKETS_H
#define KORVEL_TESTS_TESTSOCKETS_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "Utils.h"

namespace testsockets {

// An IPv4 address of dotted text and port.
sockaddr_in ipv4Address(const char* ip, int port);

// A loopback port that was free a moment ago: nobody listens on it.
int unusedLoopbackPort();

// Everything the peer sends until it closes or falls quiet: waits at most
// firstWaitMs for the first block and laterWaitMs for each one after it.
std::string receiveUntilQuiet(int socket, int firstWaitMs, int laterWaitMs);

// A peer on 127.0.0.1 that answers one connection per canned answer: it
// records what the client sends until the client falls quiet, waits
// answerDelayMs, sends the answer and closes. Every wait is bounded.
class LoopbackPeer {
public:
    explicit LoopbackPeer(std::vector<std::string> answers, int port = 0, int answerDelayMs = 0);
    ~LoopbackPeer() { finish(); }

    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return boundPort; }

    // Waits until every answer is sent (or the peer gave up) and returns the
    // requests received, one per connection.
    const std::vector<std::string>& requests() {
        finish();
        return received;
    }

private:
    void finish();
    void serve();

    const std::vector<std::string> answers;
    const int answerDelayMs;
    const int listener;
    const int boundPort;
    std::vector<std::string> received;
    std::thread worker;
};

// A listener on a loopback address whose queue is full and that never
// accepts: a connection attempt to it is never answered.
class UnansweringListener {
public:
    explicit UnansweringListener(int port = 0, const char* ip = "127.0.0.1");
    ~UnansweringListener();

    UnansweringListener(const UnansweringListener&) = delete;
    UnansweringListener& operator=(const UnansweringListener&) = delete;

    int port() const { return boundPort; }

private:
    const int listener;
    const int boundPort;
    std::vector<int> queued;
};

// Tests that need port 80 or a name lookup run again in a private network
// namespace, where only loopback exists: nothing can leave the machine.
bool inPrivateNetwork();
// Runs the current test in a private network namespace, where /etc/hosts
// holds the given lines when there are some, and expects it to pass there;
// skips it where no such namespace can be made.
void expectPassInPrivateNetwork(const char* hosts);

#define RUN_IN_PRIVATE_NETWORK_WITH_HOSTS(hosts)        \
    if (!testsockets::inPrivateNetwork()) {             \
        testsockets::expectPassInPrivateNetwork(hosts); \
        return;                                         \
    }

#define RUN_IN_PRIVATE_NETWORK() RUN_IN_PRIVATE_NETWORK_WITH_HOSTS(nullptr)

// Runs the work on its own thread; a hang past the limit fails the whole test
// program at once, since the thread cannot be stopped.
template <typename Work>
void finishesWithin(int seconds, Work work) {
    std::atomic<bool> done(false);
    std::thread worker([&] {
        work();
        done.store(true, std::memory_order_release);
    });
    const int64_t deadline = Utils::getMicrosecondTime() + seconds * 1000000LL;
    while (!done.load(std::memory_order_acquire)) {
        if (Utils::getMicrosecondTime() > deadline) {
            std::fprintf(stderr, "still running after %d s\n", seconds);
            std::_Exit(1);
        }
        Utils::sleepMs(5);
    }
    worker.join();
}

} // namespace testsockets

#endif
