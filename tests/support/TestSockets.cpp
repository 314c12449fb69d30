/*
 * Loopback TCP helpers for network tests. LoopbackPeer binds a listener in its constructor, reads
 * back the chosen port, then runs serve on a worker thread. That thread takes one connection per
 * canned answer. finish joins the worker, and both requests() and the destructor call it, so
 * received is read only after the worker has stopped. UnansweringListener fills a zero-length
 * queue with one connection that is never accepted. expectPassInPrivateNetwork reruns the current
 * test in a child process inside new network and mount namespaces.
 */
#include "TestSockets.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsockets {

namespace {

// A socket listening on ip:port (any free port for 0) with the given queue.
int listenOn(const char* ip, int port, int backlog) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = ipv4Address(ip, port);
    const int yes = 1;
    // SO_REUSEADDR lets a fixed port such as 80 be bound again right after an earlier test's
    // listener closed.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, backlog) != 0) {
        // The failure is only recorded; the socket is still returned and the test goes on.
        ADD_FAILURE() << "cannot listen on port " << port;
    }
    return listener;
}

int portOf(int listener) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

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
    // Port 0 makes the system pick a free port. Closing the probe frees it again, so it can be
    // taken before the caller uses it.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

std::string receiveUntilQuiet(int socket, int firstWaitMs, int laterWaitMs) {
    std::string bytes;
    pollfd readable{socket, POLLIN, 0};
    // With 5000 and 200, it waits up to 5 s for the first block, then stops after 200 ms without
    // new bytes. It also stops when recv reports close or error.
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

LoopbackPeer::LoopbackPeer(std::vector<std::string> answers, int port, int answerDelayMs)
    : answers(std::move(answers)), answerDelayMs(answerDelayMs), listener(listenOn("127.0.0.1", port, 4)),
      boundPort(portOf(listener)) {
    // The thread starts in the body, after every field it uses (including received) is
    // constructed.
    worker = std::thread([this] { serve(); });
}

void LoopbackPeer::finish() {
    if (worker.joinable()) {
        worker.join();
        // Closing only when a thread was joined keeps a second call, from requests() and then the
        // destructor, from closing the listener twice.
        close(listener);
    }
}

void LoopbackPeer::serve() {
    for (const std::string& answer : answers) {
        pollfd waiting{listener, POLLIN, 0};
        // If no client comes within 10 s, the remaining answers are dropped and received stays
        // shorter.
        if (poll(&waiting, 1, 10000) != 1) {
            return;
        }
        const int client = accept(listener, nullptr, nullptr);
        received.push_back(receiveUntilQuiet(client, 5000, 200));
        std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs));
        // MSG_NOSIGNAL turns a write to a client that already closed into an error instead of
        // SIGPIPE.
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(client);
    }
}

// With a queue of length 0 the system keeps one connection waiting to be
// accepted; once it is there, every new attempt goes unanswered.
UnansweringListener::UnansweringListener(int port, const char* ip)
    : listener(listenOn(ip, port, 0)), boundPort(portOf(listener)) {
    // This connection takes the single queue slot and stays unaccepted in queued until the
    // destructor.
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = ipv4Address(ip, boundPort);
    if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ADD_FAILURE() << "cannot fill the queue of port " << boundPort;
    }
    queued.push_back(filler);
}

UnansweringListener::~UnansweringListener() {
    for (const int socket : queued) {
        close(socket);
    }
    close(listener);
}

bool inPrivateNetwork() {
    return std::getenv("KORVEL_PRIVATE_NETWORK") != nullptr;
}

void expectPassInPrivateNetwork(const char* hosts) {
    if (std::system("unshare -n -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no private network namespace here (needs root)";
    }
    const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
    char self[4096] = {};
    // readlink does not add a terminating zero, hence the zeroed buffer and the size minus one.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string hostsFile = "/tmp/korvel-hosts-" + std::to_string(getpid());
    std::string setUp = "ip link set lo up";
    if (hosts != nullptr) {
        std::ofstream(hostsFile) << hosts;
        setUp += " && mount --bind \"$2\" /etc/hosts";
    }
    // Inside sh, $0 is this binary, $1 the filter Suite.Name and $2 the hosts file. The variable
    // makes inPrivateNetwork true in the child, so the macro runs the test body there. timeout
    // bounds the whole child.
    const std::string command = std::string("KORVEL_PRIVATE_NETWORK=1 timeout 60 unshare -n -m sh -c '") + setUp +
                                " && exec \"$0\" --gtest_filter=\"$1\"' '" + self + "' " + test->test_suite_name() +
                                "." + test->name() + " " + hostsFile + " 2>&1";
    FILE* const child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof(block), child)) > 0) {
        output.append(block, count);
    }
    EXPECT_EQ(pclose(child), 0) << output;
    std::remove(hostsFile.c_str());
    // A test that skips itself in the child is reported as skipped here too.
    if (output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        GTEST_SKIP() << output;
    }
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace testsockets
