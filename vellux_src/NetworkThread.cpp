#include "NetworkThread.h"

#include <atomic>
#include <iostream>

#include "Errors.h"
#include "Network.h"
#include "Thread.h"

namespace {

// Shared between the owner and the worker. The owner writes the request
// before raising pageRequired; the worker writes the answer before raising
// pageArrived and only while pageRequired is set.
struct SharedState {
    std::atomic<bool> instanceExists{false};
    Network* network = nullptr;
    std::string hostName;
    int port = 0;
    int sleepTimeMs = 100;
    bool verbose = false;
    std::string page;
    Connection::PostArguments postArguments;
    std::atomic<bool> pageRequired{false};
    std::atomic<bool> pageArrived{false};
    std::string* result = nullptr;
    Thread* worker = nullptr;
};

SharedState state;

// Pause of the owner while it waits for the worker.
const int WAIT_POLL_MICROSECONDS = 1000;

std::string* fetchRequestedPage() {
    Connection* const connection = state.network->createConnection(state.hostName.c_str(), state.port,
                                                                   state.verbose);
    if (connection == nullptr) {
        return nullptr;
    }
    std::string* const page = connection->connectToServer()
                                  ? connection->getHTTPPage(state.page.c_str(), &state.postArguments)
                                  : nullptr;
    delete connection;
    return page;
}

void* routine(void*) {
    while (state.instanceExists.load(std::memory_order_acquire)) {
        Thread::uSleep(state.sleepTimeMs * 1000);
        if (!state.pageRequired.load(std::memory_order_acquire)) {
            continue;
        }
        state.result = fetchRequestedPage();
        state.pageArrived.store(true, std::memory_order_release);
        state.pageRequired.store(false, std::memory_order_release);
    }
    return nullptr;
}

void dropAnswer() {
    delete state.result;
    state.result = nullptr;
    state.pageArrived.store(false, std::memory_order_release);
}

} // namespace

NetworkThread::NetworkThread(Network* network, const char* hostName, int port, int sleepTime, bool verbose) {
    const bool uniqueInstance = state.instanceExists.load(std::memory_order_acquire);
    FATAL_CHECK(!uniqueInstance, "NetworkThread: another instance of the class was created");
    state.network = network;
    state.hostName = hostName;
    state.port = port;
    state.sleepTimeMs = sleepTime;
    state.verbose = verbose;
    state.instanceExists.store(true, std::memory_order_release);
    state.worker = new Thread(routine, nullptr);
}

NetworkThread::~NetworkThread() {
    if (state.verbose) {
        std::cout << "Closing NetworkThread ..." << std::flush;
    }
    while (state.pageRequired.load(std::memory_order_acquire)) {
        Thread::uSleep(WAIT_POLL_MICROSECONDS);
    }
    dropAnswer();
    state.instanceExists.store(false, std::memory_order_release);
    delete state.worker;
    state.worker = nullptr;
    if (state.verbose) {
        std::cout << "done." << std::endl;
    }
}

void NetworkThread::launchWebPageRequest(const char* page, const Connection::PostArguments& postArguments) {
    const bool isPageRequired = state.pageRequired.load(std::memory_order_acquire);
    FATAL_CHECK(!isPageRequired, "NetworkThread: another page has already been requested");
    dropAnswer();
    state.page = page;
    state.postArguments = postArguments;
    state.pageRequired.store(true, std::memory_order_release);
}

bool NetworkThread::isThereWebPageInProcess() const {
    return state.pageRequired.load(std::memory_order_acquire) || state.pageArrived.load(std::memory_order_acquire);
}

bool NetworkThread::hasWebPageArrived() const {
    return state.pageArrived.load(std::memory_order_acquire);
}

std::string* NetworkThread::getLastWebPage() {
    const bool isWebPageArrived = state.pageArrived.load(std::memory_order_acquire);
    FATAL_CHECK(isWebPageArrived, "NetworkThread: page has not already arrived");
    std::string* const page = state.result;
    state.result = nullptr;
    state.pageArrived.store(false, std::memory_order_release);
    return page;
}
